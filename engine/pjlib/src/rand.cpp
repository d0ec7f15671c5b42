#include "pjlib/rand.h"

#include <mutex>
#include <random>

namespace {
// Each thread's generator is seeded from one device kept for the process: making a std::random_device probes
// the processor's features (CPUID, a trip to the hypervisor on a virtual machine), which every thread that
// draws a number would pay again.
unsigned fresh_seed()
{
    static std::mutex mu;
    static std::random_device device;
    std::lock_guard lock(mu);
    return device();
}

std::mt19937& engine()
{
    thread_local std::mt19937 e{fresh_seed()};
    return e;
}
} // namespace

void pj_srand(unsigned seed) { engine().seed(seed); }

int pj_rand() { return static_cast<int>(engine()() & 0x7fffffffu); }

char* pj_create_random_string(char* str, pj_size_t len)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
    for (pj_size_t i = 0; i < len; ++i)
        str[i] = alphabet[pj_rand() & 63];
    return str;
}
