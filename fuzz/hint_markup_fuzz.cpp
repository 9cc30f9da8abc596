// libFuzzer target: the hint-box markup, parsed and laid out in a small box with a fixed
// character width. Time and memory must stay linear in the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Support/HintBoxLayout.h"

namespace {
class FixedMeasure : public TTextMeasure {
public:
    int Width(std::string_view text, unsigned style) override {
        return static_cast<int>(text.size()) * ((style & hsBold) ? 8 : 7);
    }
    int Height() override { return 10; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    const std::vector<THintRow> rows = ParseHintLines(lines);
    unsigned style = 0;
    for (const THintRow& row : rows) {
        SplitStyles(row.Text, style);
        OnlyContainsTags(row.Text);
    }
    FixedMeasure measure;
    LayoutHintRows(rows, true, {4, 4, 196, 96}, 4, measure);
    LayoutHintRows(rows, false, {4, 4, 196, 96}, 4, measure);
    return 0;
}
