no-cpuid
os-version-fails
wow64 1
