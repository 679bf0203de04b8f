/* A C program that binds the library by name through the types of its header, as a host written
 * in C would. Exits 0 when the records and the extension interface answer as the machine of
 * TORVEK_MACHINE (the dual Opteron 240) says. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "torvek.h"

typedef CpuRecord* (*RetCpuFn)(CpuRecord*);
typedef int32_t (*GetProcessorInfoFn)(torvek_processor_info*);
typedef uint32_t (*InterfaceVersionFn)(void);

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_host: %s\n", what);
        ++failures;
    }
}

int main(void) {
    void* library = dlopen(TORVEK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    RetCpuFn retCpu;
    GetProcessorInfoFn getInfo;
    InterfaceVersionFn version;
    CpuRecord cpu;
    torvek_processor_info info;
    if (library == NULL) {
        fprintf(stderr, "c_host: %s\n", dlerror());
        return 1;
    }
    /* Function pointers from dlsym go through memcpy: ISO C has no cast between them. */
    {
        void* symbol = dlsym(library, "RetCPU");
        memcpy(&retCpu, &symbol, sizeof retCpu);
        symbol = dlsym(library, "torvek_get_processor_info");
        memcpy(&getInfo, &symbol, sizeof getInfo);
        symbol = dlsym(library, "torvek_interface_version");
        memcpy(&version, &symbol, sizeof version);
    }
    check(retCpu != NULL && getInfo != NULL && version != NULL, "a routine is missing");
    if (failures != 0) return 1;

    memset(&cpu, 0, sizeof cpu);
    check(retCpu(&cpu) == &cpu, "RetCPU returns the block");
    check(cpu.Vendor != NULL && strcmp(cpu.Vendor, "AuthenticAMD") == 0, "the vendor");
    check(cpu.Name != NULL && strcmp(cpu.Name, "AMD Opteron 240 (SledgeHammer)") == 0, "the name");

    check(version() >= 1u, "the interface version");
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    check(getInfo(&info) == TORVEK_OK, "torvek_get_processor_info");
    check(info.size == sizeof info && info.family == 15 && info.model == 5, "family and model");
    dlclose(library);
    return failures == 0 ? 0 : 1;
}
