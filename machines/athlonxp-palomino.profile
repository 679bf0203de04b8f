# source: InstLatx64/InstLatx64/AuthenticAMD/AuthenticAMD0000662_K7_Palomino_CPUID.txt
# name: AMD Athlon XP, 1400 MHz (10.5 x 133) 1600+ [alias: Palomino]
# commit: 087af2c7d72c9a6af85a3a079e8fdb878db23ba1
# signature: 00000662 vendor AuthenticAMD family 6 model 6 stepping 2 ext_family 0 ext_model 0 (display family 0x6 model 0x6) brand_id 0x00
# brand: "Athlon XP (Palomin\x7f?00+"

name AMD Athlon XP 1600+ (Palomino) 1400 MHz
clock 1400.0

cpu 0
msr 0000001b : 00000000 fee00100
msr c0010015 : 00000000 0f001008
# not from the dump: c001001e, the manufacturing identification (minor revision bits 3..0, major
# revision bits 7..4) read on an Athlon of model 6 and up; no public document lists the values of
# a given part: 0 here, as in the mobile Palomino's profile. The multiplier comes from the dump's
# c0010015: bits 27..24 = 0xf, bit 19 = 0, x10.5 (10.5 x 133 MHz = the dump's 1400 MHz).
msr c001001e : 00000000 00000000
leaf 00000000 sub 00000000 : 00000001 68747541 444d4163 69746e65
leaf 00000001 sub 00000000 : 00000662 00000000 00000000 0383f9ff
leaf 80000000 sub 00000000 : 80000008 68747541 444d4163 69746e65
leaf 80000001 sub 00000000 : 00000762 00000000 00000000 c1c3f9ff
leaf 80000002 sub 00000000 : 6c687441 58206e6f 50282050 6d6f6c61
leaf 80000003 sub 00000000 : 3f7f6e69 002b3030 00000000 00000000
leaf 80000004 sub 00000000 : 00000000 00000000 00000000 00000000
leaf 80000005 sub 00000000 : 0408ff08 ff20ff10 40020140 40020140
leaf 80000006 sub 00000000 : 00000000 41004100 01008140 00000000
leaf 80000007 sub 00000000 : 00000000 00000000 00000000 00000001
leaf 80000008 sub 00000000 : 00002022 00000000 00000000 00000000
