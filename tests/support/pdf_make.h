#pragma once
// Small PDF files written by hand for tests: one object per string, a cross-reference
// table with the true offsets, and a trailer.
#include <cstdio>
#include <string>
#include <vector>

namespace tf::test {

// A PDF whose objects are `objects` (numbered from 1, each the text between
// "N 0 obj" and "endobj"); object 1 is the catalog.
inline std::string pdf_from_objects(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// One page whose page dictionary holds `page_entries` (its /MediaBox, /CropBox, /Rotate),
// drawing a black rectangle over the lower left quarter of a 612 x 792 box.
inline std::string one_page_pdf(const std::string& page_entries) {
    const std::string content = "0 0 0 rg 0 0 306 396 re f\n";
    return pdf_from_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + page_entries + " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    });
}

// A document whose page tree has no page.
inline std::string empty_page_tree_pdf() {
    return pdf_from_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
    });
}

}  // namespace tf::test
