#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// One of the three data sets, for every room. Its values are the numbers the main state, the
// windows and the analysis file use for it.
enum class DataSetId : std::int32_t { General = 1, Sample1 = 2, Sample2 = 3 };

// The three data sets in their order: the general population, sample 1, sample 2.
inline constexpr std::array<DataSetId, 3> kDataSets{DataSetId::General, DataSetId::Sample1,
                                                    DataSetId::Sample2};

// The place of a data set in the arrays of three: 0, 1 or 2.
constexpr std::size_t IndexOf(DataSetId set) {
    return static_cast<std::size_t>(static_cast<std::int32_t>(set) - 1);
}

// The number that stands for a data set: 1, 2 or 3.
constexpr std::int32_t NumberOf(DataSetId set) { return static_cast<std::int32_t>(set); }

// The data set that a number 1 to 3 stands for; nullopt for any other number (0 for none).
constexpr std::optional<DataSetId> DataSetOfNumber(std::int32_t number) {
    if (number >= 1 && number <= 3) return static_cast<DataSetId>(number);
    return std::nullopt;
}

// The data set at a place 0 to 2 of the arrays of three.
constexpr DataSetId DataSetAt(std::size_t index) {
    return static_cast<DataSetId>(static_cast<std::int32_t>(index) + 1);
}
