#include "tests/platform/report/ReportTestKit.h"

TfrBand& AddBand(TfrPage& page, TfrBandType type, const std::string& name, double height,
                 const std::string& dataset) {
    auto band = std::make_unique<TfrBand>(type, name, height);
    band->dataset = dataset;
    return page.AddBand(std::move(band));
}

TfrMemoView& AddMemo(TfrBand& band, const std::string& name, const std::string& text, double x,
                     double y, double width, double height) {
    auto memo = std::make_unique<TfrMemoView>();
    memo->name = name;
    memo->SetText(text);
    memo->x = x;
    memo->y = y;
    memo->width = width;
    memo->height = height;
    return static_cast<TfrMemoView&>(band.AddObject(std::move(memo)));
}

std::vector<std::string> PageTexts(const TfrPreparedPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.items)
        if (p.kind == TfrPrimitive::Kind::Text) out.push_back(p.PlainText());
    return out;
}

std::vector<std::string> ObjectTexts(const TfrPreparedReport& report, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& page : report.pages)
        for (const auto& p : page.items)
            if (p.objectName == name && p.kind == TfrPrimitive::Kind::Text)
                out.push_back(p.PlainText());
    return out;
}
