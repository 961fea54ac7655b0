// Data files of random counts over given names, in an order of the test's choice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace support {

// `count` lines "LOKI LIVI NAME" (each name with its blank in front), the names drawn from
// `names`, whose order "sorted" and "descending" keep; any other order is the draw's.
inline std::string randomLines(std::mt19937& random, int count,
                               const std::vector<std::string>& names, const char* order,
                               const char* lineEnd = "\r\n") {
    std::vector<std::size_t> which(static_cast<std::size_t>(count));
    for (std::size_t& w : which) w = random() % names.size();
    if (std::string(order) == "sorted") std::sort(which.begin(), which.end());
    if (std::string(order) == "descending") std::sort(which.rbegin(), which.rend());
    std::string bytes;
    for (const std::size_t w : which)
        bytes += std::to_string(random() % 100000) + " " + std::to_string(random() % 100000) +
                 names[w] + lineEnd;
    return bytes;
}

} // namespace support
