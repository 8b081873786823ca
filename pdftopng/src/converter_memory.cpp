/*
 * Creates the process's one allocator on first use, given platform::memoryBudget().
 */
#include "mupdf_allocator.h"

#include "platform.h"

CountingAllocator& converter_memory::allocator()
{
    static CountingAllocator processAllocator (platform::memoryBudget());
    return processAllocator;
}
