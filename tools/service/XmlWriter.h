#pragma once
#include <string>

// Builds the service's XML replies. Texts and attribute values are escaped;
// no white space is written between elements, because the client's readers
// count every child node of a listing.
class XmlWriter
{
public:
    XmlWriter& open(const std::string& name); // "<name" (attributes may follow)
    XmlWriter& attr(const std::string& name, const std::string& value);
    XmlWriter& close(const std::string& name); // "</name>" (or "/>" right after open)
    XmlWriter& element(const std::string& name, const std::string& text);
    XmlWriter& element(const std::string& name, long long number);
    const std::string& str();

    static std::string escape(const std::string& text);

private:
    void finishTag();
    std::string m_text;
    bool m_tagOpen = false;
};
