#pragma once

// A name for each case of a parameterised test, made from how the case
// prints (its PrintTo), so that a test's name says which case it runs and
// stays the same from build to build: letters and digits as they are, a minus
// sign as "minus", every other run of characters as one '_'.
//
//   INSTANTIATE_TEST_SUITE_P(Table, PostVideoHideTest, ValuesIn(kPostCases), ParamName());

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tvout {
namespace test {

struct ParamName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        const std::string printed = ::testing::PrintToString(info.param);
        std::string name;
        for (size_t i = 0; i < printed.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(printed[i]);
            if (std::isalnum(c)) {
                name += static_cast<char>(c);
            } else if (c == '-' && i + 1 < printed.size() &&
                       std::isdigit(static_cast<unsigned char>(printed[i + 1]))) {
                name += name.empty() || name.back() == '_' ? "minus" : "_minus";
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        while (!name.empty() && name.back() == '_') name.pop_back();
        return name.empty() ? "case" + std::to_string(info.index) : name;
    }
};

}  // namespace test
}  // namespace tvout
