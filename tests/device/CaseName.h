#pragma once
// Readable names for the cases of a parameterised suite: each case struct
// carries a `name` (letters, digits and underscores), which CTest then prints
// instead of a byte dump of the case.

#include <gtest/gtest.h>

#include <string>

struct TCaseName {
    template <typename TCase>
    std::string operator()(const testing::TestParamInfo<TCase>& info) const {
        return info.param.name;
    }
};
