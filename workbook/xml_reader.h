#pragma once

// Streaming XML on expat, with namespaces resolved: an element's name comes as its namespace
// URI and local name, whatever prefix the file used.

#include <optional>
#include <string>
#include <string_view>

namespace workbook::detail {

class ZipArchive;

struct XmlName {
    std::string_view ns;  // empty when the name has no namespace
    std::string_view local;
};

// Attributes as expat gives them: name, value, name, value, ..., null.
class XmlAttrs {
  public:
    explicit XmlAttrs(const char** attrs) : attrs_(attrs) {}
    // The value of the attribute with this local name; with ns given, also in that namespace.
    std::optional<std::string_view> Get(std::string_view local,
                                        std::optional<std::string_view> ns = std::nullopt) const;

    // Calls f(name, value) for every attribute.
    template <typename F>
    void ForEach(F&& f) const {
        for (const char** a = attrs_; a[0] != nullptr; a += 2)
            f(Split(a[0]), std::string_view(a[1]));
    }
    static XmlName Split(const char* raw);

  private:
    const char** attrs_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(const XmlName& name, const XmlAttrs& attrs) = 0;
    virtual void EndElement(const XmlName& name) = 0;
    virtual void Characters(std::string_view text) = 0;
};

// Parses the part of the archive into handler. A part that is not well-formed XML, or one
// with a document type declaration, is damaged. Errors thrown by handler pass through.
void ParseXmlPart(const ZipArchive& zip, const std::string& path, const std::string& part,
                  XmlHandler& handler);

}  // namespace workbook::detail
