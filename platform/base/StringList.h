// The class library's string list: texts with an optional object each, name=value access,
// delimited and comma texts, sorting and lookups. When OwnsObjects is set the list frees the
// objects hung on its items when they are removed or the list dies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Base of the objects hung on list items (boxed values and the like).
class TObject {
public:
    virtual ~TObject() = default;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    TStringList(std::initializer_list<std::string> items);
    ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    TStringList(TStringList&& other) noexcept;
    TStringList& operator=(TStringList&& other) noexcept;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const std::string& operator[](int index) const;
    const std::string& Strings(int index) const { return (*this)[index]; }
    void SetString(int index, std::string value);
    TObject* Objects(int index) const;
    void SetObject(int index, TObject* object);

    int Add(std::string s);
    int AddObject(std::string s, TObject* object);
    void Insert(int index, std::string s, TObject* object = nullptr);
    void Delete(int index);
    void Clear();
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Assign(const TStringList& other);  // copies texts and object pointers, not ownership
    void AddStrings(const TStringList& other);

    int IndexOf(std::string_view s) const;
    int IndexOfName(std::string_view name) const;
    int IndexOfObject(const TObject* object) const;
    // Binary search in a sorted list; `index` is where the text is or would go.
    bool Find(std::string_view s, int& index) const;

    // "Name=Value" items.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value);  // empty value removes
    char NameValueSeparator = '=';

    // Lines joined with CR LF (each line ended); set from text with any line ends.
    std::string Text() const;
    void SetText(std::string_view text);
    // Items separated by the delimiter, quoted with QuoteChar when they hold blanks, quotes or
    // the delimiter (unless StrictDelimiter, where only the delimiter splits).
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

    // Windows-1252 bytes; LoadFromFile raises EFOpenError, SaveToFile writes atomically.
    void LoadFromFile(std::string_view path);
    void SaveToFile(std::string_view path) const;

    std::vector<std::string> ToVector() const;

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    int CompareStrings(std::string_view a, std::string_view b) const;
    void FreeObject(TObject* object);

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};
