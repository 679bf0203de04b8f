# source: InstLatx64/InstLatx64/AuthenticAMD/AuthenticAMD0000662_K7_Palomino_CPUID.txt
# name: AMD Athlon XP, 1400 MHz (10.5 x 133) 1600+ [alias: Palomino]
# commit: 087af2c7d72c9a6af85a3a079e8fdb878db23ba1
# signature: 00000662 vendor AuthenticAMD family 6 model 6 stepping 2 ext_family 0 ext_model 0 (display family 0x6 model 0x6) brand_id 0x00
# brand: "Athlon XP (Palomin\x7f?00+"
#
# The mobile form of this Palomino, with frequency and voltage control: extended leaf 80000007
# EDX reads 00000007 here (the dump's desktop part reads 00000001: thermal diode only). The
# FID/VID registers are not in the dump; they are set to the dump's own clock, 10.5 x 133 MHz:
# FID 15 (x10.5) current, start-up and maximum, VID 12 (1.40 V) current, start-up and maximum.
# Register c001001e is not in the dump either; it reads 0 here.

name Mobile AMD Athlon XP (Palomino) 1400 MHz with FID/VID control
clock 1400.0

cpu 0
msr 0000001b : 00000000 fee00100
msr c0010015 : 00000000 0f001008
# not from the dump: c001001e, c0010041 and c0010042 (see above)
msr c001001e : 00000000 00000000
msr c0010041 : 00000000 00000c0f
msr c0010042 : 000c0c0c 000f0f0f
leaf 00000000 sub 00000000 : 00000001 68747541 444d4163 69746e65
leaf 00000001 sub 00000000 : 00000662 00000000 00000000 0383f9ff
leaf 80000000 sub 00000000 : 80000008 68747541 444d4163 69746e65
leaf 80000001 sub 00000000 : 00000762 00000000 00000000 c1c3f9ff
leaf 80000002 sub 00000000 : 6c687441 58206e6f 50282050 6d6f6c61
leaf 80000003 sub 00000000 : 3f7f6e69 002b3030 00000000 00000000
leaf 80000004 sub 00000000 : 00000000 00000000 00000000 00000000
leaf 80000005 sub 00000000 : 0408ff08 ff20ff10 40020140 40020140
leaf 80000006 sub 00000000 : 00000000 41004100 01008140 00000000
# not from the dump: EDX of 80000007, the mobile part's (see above)
leaf 80000007 sub 00000000 : 00000000 00000000 00000000 00000007
leaf 80000008 sub 00000000 : 00002022 00000000 00000000 00000000
