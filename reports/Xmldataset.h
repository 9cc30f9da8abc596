// TXMLDataset writes one data set to a text file in the XML datapacket layout and loads such a
// file into a data set: it defines the data set's fields from the file and appends its rows.
// The main program writes one ".dst" file per table of its data modules when it hands them to
// the report template editor; the editor reads them back into new memory tables.
//
// The layout looks like XML but is read by a tag scanner (Xmldatasetutils.h), not by an XML
// parser, so writer and reader keep to these exact forms. 8-bit Windows-1252 text, one element
// a line, every line ended by CR LF, no indentation; an attribute is one blank, its name, "=",
// and its value in double quotes:
//
//   <?xml version="1.0" standalone="yes"?>
//   <datapacket version="2.000" destination="" day="26" month="12" year="2026" hour="9"
//    min="5" sec="0" msec="0">                      (one line; the time of writing)
//   <metadata fielddefs="yes" indexdefs="no" recorddata="yes" changes="yes">
//   <fielddefs count="N">
//   <fielddef name="" fieldkind="data" datatype="string" fieldsize="64" displaylabel=""
//    editmask="" displaywidth="64" fieldindex="0" required="false" readonly="false"/>
//   </fielddefs>
//   <indexdefs count="0">
//   </indexdefs>
//   </metadata>
//   <recorddata count="R">
//   <row>
//   <field name="Id" value="12"/>                   numbers and booleans
//   <field name="Note" size="-1"/>                  null
//   <field name="Nome" size="0">                    empty text
//   </field>
//   <field name="Nome" size="5">                    any other value: its text's byte length,
//   <![CDATA[                                       then the text in Base64, lines of 76
//   Um9zc2k=
//   ]]>
//   </field>
//   </row>
//   </recorddata>
//   </datapacket>
//
// fieldkind is "data", "calculated", "lookup", "internalcalc" or "unknown"; datatype one of the
// names of DataTypeToString. Value texts: integers in decimal; floats in the general form with
// up to 15 digits and "."; booleans "True"/"False"; dates yyyy-mm-dd; times hh:mm:ss; date-times
// the date, and when the time is not midnight a blank and the time. Attribute values escape
// & < > " as entities (a value without them is written as it is).
//
// Errors: a missing data set raises "Dataset not assigned"; a missing file "File does not exist";
// a bytes or varbytes field "BinaryFields are not handled!". A write goes to memory first and
// then replaces the file whole, so a failed write leaves no partial file. A load that fails
// raises the failing check's text from LoadFromFile and LoadFromStream ("Incompatible file
// verion", "Insufficient number of parameters", "Unexpected parameter(s)", "Unexpected CDATA
// Size", "Insufficient Record Count Received", the field-not-found error); the rows read until
// then stay in the table. Execute itself returns false and keeps the text in LastError.
// More than 256 field definitions or attributes in one element are refused. A load closes the
// data set, replaces its field definitions and fields (any it had go) and appends the rows;
// read-only fields are filled too, calculated and lookup values are left to the data set.
//
// One instance per job, main thread; it does not own the data set.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "reports/Xmldatasetutils.h"

class TDataSet;
class TStream;

class TXMLDataset {
public:
    TXMLDataset() = default;
    explicit TXMLDataset(TDataSet* dataSet) : DataSet(dataSet) {}
    ~TXMLDataset();
    TXMLDataset(const TXMLDataset&) = delete;
    TXMLDataset& operator=(const TXMLDataset&) = delete;

    TDataSet* DataSet = nullptr;
    // Written as the packet's destination; nothing sets it in the program.
    std::string TableName;
    // The time written into the datapacket line; tests set a fixed one.
    std::function<TDateTime()> Clock;

    float FileVersion() const { return FILE_VERSION; }
    float PacketVersion() const { return packetVersion_; }
    TDateTime PacketTime() const { return packetTime_; }
    int RecordCount() const { return recordCount_; }
    int FieldDefCount() const { return fieldDefCount_; }
    int IndexDefCount() const { return indexDefCount_; }
    bool HasFieldDefs() const { return hasFieldDefs_; }
    bool HasIndexDefs() const { return hasIndexDefs_; }
    bool HasRecordData() const { return hasRecordData_; }
    bool HasChanges() const { return hasChanges_; }
    const std::string& FileName() const { return fileName_; }
    // The text of the error that made the last Execute fail; empty after a good one.
    const std::string& LastError() const { return lastError_; }

    void SaveToFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(TStream& stream);
    // Forgets the file name, parses `text` into the data set and releases it again.
    bool SetText(std::string_view text);
    std::string_view GetText() const { return seek_.GetText(); }
    // Parses the text held into the data set; true when no error occurred.
    bool Execute();
    void Clear();

    // The search of TSeekInXMLFile with its errors swallowed (-1).
    std::int64_t FindFirst(std::string_view what, std::int64_t start, std::int64_t limit);
    // The characters strictly between the two positions.
    std::string CopyToString(std::int64_t from, std::int64_t to) const;
    // The begin text at or after `start` and the end text at or after it, both before `limit`.
    bool GetBounds(const TBoundsInfo& bounds, std::int64_t start, std::int64_t limit,
                   std::int64_t& begin, std::int64_t& end);
    // Parses the attributes of the element between `position` and `end` and moves `position`
    // past the element.
    std::vector<TParamAndValue> DoAtribAndValue(std::int64_t& position, std::int64_t end) const;

private:
    std::string Serialize();
    void ParseDataPacket();
    std::vector<TParamAndValue> ElementAttributes(std::int64_t position, std::int64_t limit);
    void DoFieldDefinitions(std::int64_t begin, std::int64_t end);
    void DoRecordData(std::int64_t begin, std::int64_t end);
    void DoFieldData(std::int64_t begin, std::int64_t end);
    void LoadOrRaise();

    TSeekInXMLFile seek_;
    std::string fileName_;
    std::string lastError_;
    float packetVersion_ = 0;
    TDateTime packetTime_ = 0;
    int recordCount_ = 0;
    int fieldDefCount_ = 0;
    int indexDefCount_ = 0;
    bool hasFieldDefs_ = false;
    bool hasIndexDefs_ = false;
    bool hasRecordData_ = false;
    bool hasChanges_ = false;
};
