// The template file (".frf"): a UTF-8 XML document, readable and versioned, holding data only.
//
//   <ZvReport version="1" title="...">
//     <Variables><Variable name="..." expression="..."/></Variables>
//     <Page paper="A4" width="210" height="297" orientation="Portrait"
//           marginLeft="10" marginTop="10" marginRight="10" marginBottom="10">
//       <Band kind="MasterData" name="..." height="20" dataset="..." [condition, dataBand,
//             stretched, newPageAfter, printOnFirstPage, repeatHeader]>
//         <Memo name="..." x="" y="" width="" height="" [fill, visible, alignment, wordWrap,
//               stretched, format, formatString]>
//           <Frame color="0" width="1" style="0" sides="15"/>
//           <Font name="Arial" size="10" style="0" color="0"/>
//           <Line>text of one line</Line>...
//         </Memo>
//         <Picture ...><Frame/><Image>base64 of the picture file</Image></Picture>
//         <Line .../> <Rectangle shape="0" .../> <CheckBox expression="..."/>
//         <RichText ...><Text>html</Text></RichText>
//       </Band>
//     </Page>
//   </ZvReport>
//
// Sizes of the page are millimetres; positions and sizes of bands and objects are design
// units (1/96 inch); colours are colour values in decimal or "none". Attributes left out take
// their defaults, and the writer leaves out the defaults of optional attributes. Object
// elements are the kinds of the object registry, so a newly registered kind reads and writes
// through its own element name. A file of a higher version, a file that is not XML, or one
// whose root is not ZvReport raises EReportOpenError; a missing file raises EFOpenError.
#pragma once

#include <string>
#include <string_view>

#include "platform/report/ReportModel.h"

constexpr int TemplateFileVersion = 1;

std::string SaveTemplateToString(const TfrTemplate& report);
// `source` names the file in error messages.
void LoadTemplateFromString(TfrTemplate& report, std::string_view bytes, const std::string& source);
void LoadTemplateFromFile(TfrTemplate& report, const std::string& path);
// Replaces the file atomically (the old file survives a failed write).
void SaveTemplateToFile(const TfrTemplate& report, const std::string& path);
