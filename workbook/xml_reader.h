#pragma once

// Streaming XML on expat, with namespaces resolved: an element's name comes as its namespace
// URI and local name, whatever prefix the file used.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace workbook::detail {

class ZipArchive;

// How a part's names reach the handler.
enum class XmlNames {
    Resolved,   // ns is the namespace URI, whatever prefix the file used
    AsWritten,  // ns is the prefix as written (no namespace processing: faster, for handlers
                // that look at local names only); namespace declarations are no attributes
};

struct XmlName {
    std::string_view ns;  // empty when the name has no namespace (no prefix)
    std::string_view local;
};

// Attributes as expat gives them: name, value, name, value, ..., null.
class XmlAttrs {
  public:
    explicit XmlAttrs(const char** attrs, XmlNames names = XmlNames::Resolved)
        : attrs_(attrs), names_(names) {}
    // The value of the attribute with this local name; with ns given, also in that namespace.
    std::optional<std::string_view> Get(std::string_view local,
                                        std::optional<std::string_view> ns = std::nullopt) const;

    // Calls f(name, value) for every attribute.
    template <typename F>
    void ForEach(F&& f) const {
        for (const char** a = attrs_; a[0] != nullptr; a += 2) {
            if (names_ == XmlNames::AsWritten && IsDeclaration(a[0])) continue;
            f(Split(a[0], names_), std::string_view(a[1]));
        }
    }
    static XmlName Split(const char* raw, XmlNames names = XmlNames::Resolved);
    // "xmlns" or "xmlns:prefix", seen as attributes without namespace processing.
    static bool IsDeclaration(const char* raw);

  private:
    const char** attrs_;
    XmlNames names_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(const XmlName& name, const XmlAttrs& attrs) = 0;
    virtual void EndElement(const XmlName& name) = 0;
    virtual void Characters(std::string_view text) = 0;
};

// A parser fed a part piece by piece. A part that is not well-formed XML, or one with a document
// type declaration, is damaged (the error names path and part). Errors thrown by handler pass
// through.
class XmlPartParser {
  public:
    XmlPartParser(const std::string& path, const std::string& part, XmlHandler& handler,
                  XmlNames names = XmlNames::Resolved);
    ~XmlPartParser();
    XmlPartParser(const XmlPartParser&) = delete;
    XmlPartParser& operator=(const XmlPartParser&) = delete;

    // Pieces are at most 256 KiB, well inside expat's int length.
    void Feed(const char* data, size_t n);
    // The end of the part.
    void Finish();

  private:
    struct State;
    [[noreturn]] void Fail();
    std::unique_ptr<State> state_;
};

// Parses the part of the archive into handler. A part that is not well-formed XML, or one
// with a document type declaration, is damaged. Errors thrown by handler pass through.
void ParseXmlPart(const ZipArchive& zip, const std::string& path, const std::string& part,
                  XmlHandler& handler, XmlNames names = XmlNames::Resolved);

}  // namespace workbook::detail
