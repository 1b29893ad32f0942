#pragma once

#if defined (__x86_64__)

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

/** Lets a test run the whole test program on either version of the functions
    marked QUILLVANE_WIDE_VECTORS (processor/WideVectors.h): the AVX2 one, or
    the plain one a machine without AVX2 runs.

    The loader picks the versions once, as the program loads. Each such function
    has a chooser, written by GCC, that reads libgcc's record of the processor
    (__cpu_model); an IRELATIVE relocation names the chooser and the slot of the
    program's offset table where its answer goes, and every call goes through
    that slot. ScopedPlainVersions finds those relocations as the loader does,
    masks AVX2 in the record and asks every chooser again; on leaving it puts
    the record back and asks once more, which restores the loader's own choice.
    So the versions compared are the ones the module is built with, not a second
    build of the same source.

    For a test program only: it rewrites the program's offset table, so no other
    thread may call a versioned function meanwhile.
*/
namespace testing_support
{
    /** libgcc's record of the processor: the layout of its struct __processor_model,
        fixed by libgcc's ABI because __builtin_cpu_supports compiles to reads of it. */
    struct ProcessorModel
    {
        unsigned int vendor, type, subtype;
        unsigned int features[1];
    };
}

extern "C" testing_support::ProcessorModel __cpu_model;

namespace testing_support
{
    /** FEATURE_AVX2 in libgcc's enum processor_features: a bit of features[0]. */
    constexpr unsigned int avx2FeatureBit = 1u << 10;

    /** Where calls to one versioned function find the version chosen, and its chooser. */
    struct VersionSlot
    {
        void** slot;
        void* (*choose)();
    };

    /** Every versioned function's slot in the program itself (the first object the
        loader lists), from the IRELATIVE relocations of its dynamic section. */
    inline std::vector<VersionSlot> findVersionSlots()
    {
        std::vector<VersionSlot> slots;

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int
        {
            auto& program = *static_cast<std::vector<VersionSlot>*> (found);
            const ElfW(Addr) base = info->dlpi_addr;

            // glibc's loader rebases these entries of the dynamic section in place;
            // one that did not would leave them relative to the load address.
            const auto absolute = [base] (ElfW(Addr) address) { return address < base ? base + address : address; };

            for (int p = 0; p < info->dlpi_phnum; ++p)
            {
                if (info->dlpi_phdr[p].p_type != PT_DYNAMIC)
                    continue;

                ElfW(Addr) tables[2] {}, sizes[2] {};
                for (auto* entry = reinterpret_cast<const ElfW(Dyn)*> (base + info->dlpi_phdr[p].p_vaddr);
                     entry->d_tag != DT_NULL; ++entry)
                {
                    switch (entry->d_tag)
                    {
                        case DT_RELA:       tables[0] = absolute (entry->d_un.d_ptr); break;
                        case DT_RELASZ:     sizes[0] = entry->d_un.d_val; break;
                        case DT_JMPREL:     tables[1] = absolute (entry->d_un.d_ptr); break;
                        case DT_PLTRELSZ:   sizes[1] = entry->d_un.d_val; break;
                        default:            break;
                    }
                }

                for (int t = 0; t < 2; ++t)
                {
                    const auto* relocations = reinterpret_cast<const ElfW(Rela)*> (tables[t]);
                    for (size_t r = 0; tables[t] != 0 && r < sizes[t] / sizeof (ElfW(Rela)); ++r)
                        if (ELF64_R_TYPE (relocations[r].r_info) == R_X86_64_IRELATIVE)
                            program.push_back ({ reinterpret_cast<void**> (base + relocations[r].r_offset),
                                               reinterpret_cast<void* (*)()> (base + (ElfW(Addr)) relocations[r].r_addend) });
                }
            }

            return 1;   // the program alone
        }, &slots);

        return slots;
    }

    /** True when this machine runs the AVX2 versions, as the choosers judge it. */
    inline bool machineRunsAvx2()
    {
        // The record is read as the choosers read it, after any change to it.
        asm volatile ("" ::: "memory");
        return __builtin_cpu_supports ("avx2");
    }

    /** While it lives, every versioned function runs its plain version. */
    class ScopedPlainVersions
    {
    public:
        ScopedPlainVersions()
        {
            __cpu_model.features[0] = savedFeatures & ~avx2FeatureBit;
            changed = chooseAgain();
        }

        ~ScopedPlainVersions()
        {
            __cpu_model.features[0] = savedFeatures;
            chooseAgain();
        }

        ScopedPlainVersions (const ScopedPlainVersions&) = delete;
        ScopedPlainVersions& operator= (const ScopedPlainVersions&) = delete;

        int countSlots() const noexcept         { return (int) slots.size(); }
        /** How many slots the masked record moved to another version. */
        int countChanged() const noexcept       { return changed; }
        bool allWritable() const noexcept       { return writable; }

    private:
        int chooseAgain()
        {
            asm volatile ("" ::: "memory");
            int moved = 0;

            for (const auto& [slot, choose] : slots)
            {
                void* chosen = choose();
                if (*slot == chosen)
                    continue;

                // Where the program is linked with its offset table read-only after loading.
                const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
                if (mprotect (reinterpret_cast<void*> ((uintptr_t) slot & ~(page - 1)), page, PROT_READ | PROT_WRITE) != 0)
                {
                    writable = false;
                    continue;
                }

                *slot = chosen;
                ++moved;
            }

            return moved;
        }

        const std::vector<VersionSlot> slots = findVersionSlots();
        const unsigned int savedFeatures = __cpu_model.features[0];
        int changed = 0;
        bool writable = true;
    };
}

#endif
