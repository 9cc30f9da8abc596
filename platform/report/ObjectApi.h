// The object access of the quick layout editor: one template object by name, its class,
// text lines, position and size in whole design units, frame, alignment, font and picture.
// Every reader answers a neutral value for an object that is not there ("" or -1) and every
// writer leaves the template alone in that case, so an editor can work on templates that
// lack some of its elements. Saving goes through TfrReport::SaveToFile.
#pragma once

#include <string>

#include <QImage>

#include "platform/report/ReportModel.h"

class TfrObjectAccess {
public:
    explicit TfrObjectAccess(TfrTemplate& report) : report_(report) {}

    bool Exists(const std::string& name) const { return report_.FindObject(name) != nullptr; }
    // "TfrMemoView", "TfrPictureView", ...; "" when absent.
    std::string ClassName(const std::string& name) const;

    // The text lines joined by CR LF.
    std::string ReadMemo(const std::string& name) const;
    void ChangeMemo(const std::string& name, const std::string& text);

    // Left, top, width and height, truncated to whole units; -1 when absent.
    int ReadX(const std::string& name) const;
    int ReadY(const std::string& name) const;
    int ReadW(const std::string& name) const;
    int ReadH(const std::string& name) const;
    void WriteX(const std::string& name, int value);
    void WriteY(const std::string& name, int value);
    void WriteW(const std::string& name, int value);
    void WriteH(const std::string& name, int value);

    // False when absent.
    bool ReadFrame(const std::string& name, TfrFrame& frame) const;
    void WriteFrame(const std::string& name, const TfrFrame& frame);

    // The alignment code of a text object (24 left and top ... 19 justified and bottom);
    // -1 when there is no such text object.
    int ReadAlignment(const std::string& name) const;
    void WriteAlignment(const std::string& name, int alignment);

    bool ReadFont(const std::string& name, TfrFont& font) const;
    void WriteFont(const std::string& name, const TfrFont& font);

    // A picture object's embedded picture; a null image when absent or empty.
    QImage ReadPicture(const std::string& name) const;
    // Embeds the picture file; false when there is no such picture object. Raises EFOpenError
    // or EReportError for a file that cannot be read or is no picture.
    bool LoadPicture(const std::string& name, const std::string& path);

private:
    TfrView* Find(const std::string& name) const { return report_.FindObject(name); }
    TfrMemoView* Memo(const std::string& name) const;
    TfrTemplate& report_;
};
