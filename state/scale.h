#pragma once

#include <cstdint>
#include <optional>

// The X axis of the graph, for every room: the picture's builder, the bins from the data, the
// populations read off the paper and the split. Its values are those of MainState's ScaleMode.
enum class XScale : std::int32_t { Logarithmic = 1, Linear = 2 };

// The axis that a ScaleMode stands for; nullopt for any other value (0 before the start values).
inline std::optional<XScale> ScaleOfMode(std::int32_t scaleMode) {
    if (scaleMode == 1 || scaleMode == 2) return static_cast<XScale>(scaleMode);
    return std::nullopt;
}
