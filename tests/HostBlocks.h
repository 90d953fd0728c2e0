#pragma once

#include <algorithm>
#include <vector>

/** How hosts cut their buffers: fixed sizes from one sample to more than a typical buffer, and
    lengths that change every block (a host that cuts at automation points). A render in any of
    them must equal one in blocks of 64 or 256. */
struct HostBlocks
{
    const char* name;
    int blockSize;
    std::vector<int> cycle;
};

inline std::vector<HostBlocks> hostBlockPartitions (int usual)
{
    std::vector<HostBlocks> partitions { { "1", 1, {} }, { "7", 7, {} }, { "64", 64, {} }, { "256", 256, {} },
                                         { "511", 511, {} }, { "4096", 4096, {} },
                                         { "changing every block", 4096, { 1, 300, 64, 4096, 13, 2, 999, 63, 65, 128, 7 } } };
    partitions.erase (std::remove_if (partitions.begin(),
                                      partitions.end(),
                                      [usual] (const HostBlocks& p) { return p.cycle.empty() && p.blockSize == usual; }),
                      partitions.end());
    return partitions;
}
