/*
 * Turns a small subset of SVG into white RGBA images whose alpha holds the coverage.
 * parse_document walks the text with Reader, and add_shape resolves each element's style and
 * geometry into a Shape of path commands in user units; anything outside the subset refuses the
 * whole document. SvgDocument::render then maps user units to pixels with a Transform and paints
 * each shape's fill, then its stroke, through render_outline and composite_spans into one alpha
 * plane. The FreeType library is borrowed from a pool for the length of one render, so the parsed
 * document holds no drawing state.
 */
#include "ui/icon_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "util/lending_pool.h"

namespace tf::lucide {
namespace {

struct Pt {
    double x = 0, y = 0;
};

enum class OpKind : std::uint8_t { Move, Line, Quad, Cubic, Close };

// One path command in user units; Quad uses p[0..1], Cubic p[0..2], Move and Line p[0].
struct Op {
    OpKind kind;
    Pt p[3];
};

enum class Cap : std::uint8_t { Butt, Round, Square };
enum class Join : std::uint8_t { Miter, Round, Bevel };

// One drawable element with its style resolved: stroke_width is already 0 when the stroke paint is
// none, and fill is set only for white, so rendering needs no paint values.
struct Shape {
    std::vector<Op> ops;
    bool fill = false;
    double stroke_width = 0;  // 0: not stroked
    Cap cap = Cap::Butt;
    Join join = Join::Miter;
    double miter_limit = 4;
    // What can be drawn at one sample per pixel: a stroke or fill that never overlaps
    // itself (one straight segment; a rect, circle or ellipse curving no tighter than
    // the stroke's half width).
    bool simple_fill = false;
    // Lets render draw the stroke straight into the final plane instead of averaging 2 x 2
    // samples; simple_fill does the same for the fill.
    bool simple_stroke = false;
};

}  // namespace

// What a parsed document keeps: numbers only, no views into the SVG text, so the text may go away
// after parsing. The shapes stand in paint order.
struct SvgDocument::Impl {
    double vb_x = 0, vb_y = 0, vb_w = 0, vb_h = 0;
    // Set only when both attributes are present; one of them alone is dropped.
    std::optional<std::pair<double, double>> size;  // width and height attributes
    std::vector<Shape> shapes;
};

namespace {

// Largest width or height rendered. With both at the limit the alpha plane takes 2^28 bytes and
// the RGBA image 1 GiB, and a column still fits the signed 16-bit x of FT_Span.
constexpr int kMaxSide = 16384;
// Points per outline FreeType takes (its counts are 16-bit).
constexpr std::size_t kMaxOutlinePoints = 32000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---- numbers, lengths, colours ----

// Reads one number of the path and list grammar at s[i] (sign, digits, fraction,
// exponent); advances i. No "inf" or "nan", nothing out of range.
bool read_number(std::string_view s, std::size_t& i, double& out) {
    // The end of the number is found by hand first, so that from_chars gets just the characters
    // this grammar allows. i and out stay untouched on failure.
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t int_start = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // At least one digit must stand before or after the point: "5." and ".5" pass, "." and "-" do
    // not.
    bool digits = j > int_start;
    if (j < s.size() && s[j] == '.') {
        const std::size_t frac_start = ++j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        digits = digits || j > frac_start;
    }
    if (!digits) return false;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        // An exponent counts only with digits behind it, so "2em" gives 2 and leaves i at the e.
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
            j = k;
        }
    }
    // A digit was found above, so s[from] exists here even though i may be the end of the text on
    // entry.
    std::size_t from = i;
    if (s[from] == '+') ++from;  // from_chars takes no plus sign
    double v = 0;
    const auto r = std::from_chars(s.data() + from, s.data() + j, v);
    if (r.ec != std::errc() || r.ptr != s.data() + j || !std::isfinite(v)) return false;
    out = v;
    i = j;
    return true;
}

void skip_spaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && is_space(s[i])) ++i;
}

// Spaces, then at most one comma, then spaces.
void skip_separator(std::string_view s, std::size_t& i) {
    skip_spaces(s, i);
    if (i < s.size() && s[i] == ',') {
        ++i;
        skip_spaces(s, i);
    }
}

// A length: a number, optionally followed by "px", spaces around.
std::optional<double> parse_length(std::string_view v) {
    std::size_t i = 0;
    skip_spaces(v, i);
    double d = 0;
    if (!read_number(v, i, d)) return std::nullopt;
    // The unit has to touch the number: "24px" is 24, while "24 px" fails the end check below.
    if (v.substr(i).starts_with("px")) i += 2;
    skip_spaces(v, i);
    if (i != v.size()) return std::nullopt;
    return d;
}

std::optional<double> parse_non_negative(std::string_view v) {
    const auto d = parse_length(v);
    if (!d || *d < 0) return std::nullopt;
    return d;
}

// Numbers separated by spaces and commas, as viewBox and points hold them.
std::optional<std::vector<double>> parse_number_list(std::string_view v) {
    std::vector<double> out;
    std::size_t i = 0;
    skip_spaces(v, i);
    while (i < v.size()) {
        double d = 0;
        if (!read_number(v, i, d)) return std::nullopt;
        out.push_back(d);
        const std::size_t before = i;
        skip_separator(v, i);
        // Without a separator, the next number has to start with a sign or a point, as in "1-2" or
        // "1.5.5" (1.5 and .5).
        if (i < v.size() && i == before && v[i] != '-' && v[i] != '+' && v[i] != '.') return std::nullopt;
    }
    // Text without numbers gives an empty list, not a failure; callers check the count they need.
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, so b has to be in lower case already.
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

std::string_view trim(std::string_view v) {
    while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
    return v;
}

// Paint: only "none" and white are drawn (the icons are white, a tint colours them).
enum class Paint : std::uint8_t { None, White, Black };

std::optional<Paint> parse_paint(std::string_view v) {
    v = trim(v);
    if (v == "none") return Paint::None;
    if (ascii_iequal(v, "#ffffff") || ascii_iequal(v, "#fff") || ascii_iequal(v, "white")) return Paint::White;
    // Other colours are refused instead of approximated, which makes the whole document fail to
    // parse.
    return std::nullopt;
}

// ---- path data ----

class PathBuilder {
public:
    // Appends to the caller's vector, which must outlive the builder. Several builders may extend
    // the same vector in turn, as happens for the dots of a stroke.
    explicit PathBuilder(std::vector<Op>& ops) : ops_(ops) {}

    void move_to(Pt p) {
        ops_.push_back({OpKind::Move, {p}});
        // start_ is remembered so that close can bring the current point back to it; a relative
        // command after a close counts from there.
        cur_ = start_ = p;
    }
    void line_to(Pt p) {
        ops_.push_back({OpKind::Line, {p}});
        cur_ = p;
    }
    void quad_to(Pt c, Pt p) {
        ops_.push_back({OpKind::Quad, {c, p}});
        cur_ = p;
    }
    void cubic_to(Pt c1, Pt c2, Pt p) {
        ops_.push_back({OpKind::Cubic, {c1, c2, p}});
        cur_ = p;
    }
    void close() {
        ops_.push_back({OpKind::Close, {}});
        cur_ = start_;
    }
    Pt current() const { return cur_; }

    // An elliptical arc from the current point to p, as cubic curves: the endpoint form
    // turned into centre, radii and angles; radii too small to reach p are scaled up.
    void arc_to(double rx, double ry, double angle_deg, bool large, bool sweep, Pt p) {
        const Pt p0 = cur_;
        // Equal end points leave the ellipse undetermined, so nothing is added.
        if (p0.x == p.x && p0.y == p.y) return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0 || ry == 0) {
            line_to(p);
            return;
        }
        const double phi = angle_deg * std::numbers::pi / 180.0;
        const double cs = std::cos(phi), sn = std::sin(phi);
        // Half the chord, then turned into the axes of the ellipse. The centre is computed in that
        // frame and turned back afterwards.
        const double dx2 = (p0.x - p.x) / 2, dy2 = (p0.y - p.y) / 2;
        const double x1p = cs * dx2 + sn * dy2, y1p = -sn * dx2 + cs * dy2;
        const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
        // Above 1 the ellipse cannot span the chord. From (0,0) to (10,0) with radius 2, lambda is
        // 25 / 4 = 6.25, so both radii grow 2.5 times to 5 and the arc becomes a half circle.
        if (lambda > 1) {
            const double k = std::sqrt(lambda);
            rx *= k;
            ry *= k;
        }
        const double rx2 = rx * rx, ry2 = ry * ry;
        const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
        // The max with 0 catches a difference that rounding made slightly negative, as can happen
        // when the radii were just scaled to fit; the root would be NaN.
        double coef = den > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - den) / den)) : 0.0;
        // Two centres fit the chord and the flags pick one. From (1,0) to (0,1) with radius 1,
        // large off and sweep on, coef stays 1 and the centre comes out at (0,0).
        if (large == sweep) coef = -coef;
        const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
        const double cx = cs * cxp - sn * cyp + (p0.x + p.x) / 2;
        const double cy = sn * cxp + cs * cyp + (p0.y + p.y) / 2;
        const auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
        const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
        const double theta1 = angle(1, 0, ux, uy);
        double dtheta = angle(ux, uy, vx, vy);
        // atan2 gives a turn of at most half a circle either way; a full circle is added or taken
        // off where the sign disagrees with sweep.
        if (!sweep && dtheta > 0) dtheta -= 2 * std::numbers::pi;
        if (sweep && dtheta < 0) dtheta += 2 * std::numbers::pi;
        // Radii whose squares overflow leave no centre to compute (infinity times zero):
        // an arc of such a radius is the straight line to its end.
        if (!std::isfinite(dtheta) || !std::isfinite(theta1) || !std::isfinite(cx) || !std::isfinite(cy)) {
            line_to(p);
            return;
        }
        // At most a quarter turn per cubic. The 1e-9 keeps a turn of 90 degrees at one piece when
        // rounding lands just above it; 180 degrees gives 2.
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (std::numbers::pi / 2) - 1e-9)));
        const double delta = dtheta / n;
        // Distance of the control points along the tangents for an arc of delta on the unit
        // circle. For 90 degrees it is 4/3 x tan(22.5 degrees) = 0.5523.
        const double t = 4.0 / 3.0 * std::tan(delta / 4);
        const auto map = [&](double x, double y) {
            return Pt{cx + rx * x * cs - ry * y * sn, cy + rx * x * sn + ry * y * cs};
        };
        double a = theta1;
        for (int k = 0; k < n; ++k) {
            const double b = a + delta;
            const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
            const Pt c1 = map(ca - t * sa, sa + t * ca);
            const Pt c2 = map(cb + t * sb, sb - t * cb);
            // The last piece ends on p itself, not on a computed point, so the next command starts
            // where the path data says.
            cubic_to(c1, c2, k + 1 == n ? p : map(cb, sb));
            a = b;
        }
    }

private:
    std::vector<Op>& ops_;
    Pt cur_, start_;
};

// Handles one command per turn of the loop and appends it to ops in absolute coordinates. On
// false, ops may hold part of the path; add_shape then drops the shape.
bool parse_path_data(std::string_view d, std::vector<Op>& ops) {
    PathBuilder b(ops);
    std::size_t i = 0;
    skip_spaces(d, i);
    if (i == d.size()) return true;  // an empty path draws nothing
    char cmd = 0;
    char prev = 0;
    Pt last_ctrl;  // the last control point of a curve, for S and T
    bool first = true;
    const auto number = [&](double& v) {
        skip_separator(d, i);
        return read_number(d, i, v);
    };
    // A flag is a single character, so "01" is read as two flags with no separator between them.
    const auto flag = [&](bool& f) {
        skip_separator(d, i);
        if (i >= d.size() || (d[i] != '0' && d[i] != '1')) return false;
        f = d[i++] == '1';
        return true;
    };
    while (true) {
        skip_separator(d, i);
        if (i >= d.size()) break;
        const char c = d[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            // A letter sets the command; without one the last command repeats with new numbers, so
            // "L 1 1 2 2" draws two lines.
            cmd = c;
            ++i;
        } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
            return false;  // numbers without a command
        } else if (cmd == 'M') {
            cmd = 'L';  // pairs after a moveto are lines
        } else if (cmd == 'm') {
            cmd = 'l';
        }
        // A path has to open with a moveto, which gives the builder a real start point; "L 5 5"
        // alone is refused.
        if (first && cmd != 'M' && cmd != 'm') return false;
        first = false;
        const bool rel = cmd >= 'a' && cmd <= 'z';
        // Relative coordinates count from the current point as it stood before the command,
        // absolute ones from (0,0). The control points and the end of one curve share this origin.
        const Pt o = rel ? b.current() : Pt{0, 0};
        const char up = rel ? static_cast<char>(cmd - 32) : cmd;
        double v[7];
        switch (up) {
            case 'M':
                if (!number(v[0]) || !number(v[1])) return false;
                b.move_to({o.x + v[0], o.y + v[1]});
                break;
            case 'L':
                if (!number(v[0]) || !number(v[1])) return false;
                b.line_to({o.x + v[0], o.y + v[1]});
                break;
            case 'H':
                if (!number(v[0])) return false;
                // Only x changes. y comes from the current point, because o.y is 0 for an absolute
                // command.
                b.line_to({o.x + v[0], b.current().y});
                break;
            case 'V':
                if (!number(v[0])) return false;
                b.line_to({b.current().x, o.y + v[0]});
                break;
            case 'C':
                for (int k = 0; k < 6; ++k)
                    if (!number(v[k])) return false;
                b.cubic_to({o.x + v[0], o.y + v[1]}, {o.x + v[2], o.y + v[3]}, {o.x + v[4], o.y + v[5]});
                // The second control point is kept in absolute units, ready for an S that follows.
                last_ctrl = {o.x + v[2], o.y + v[3]};
                break;
            case 'S': {
                for (int k = 0; k < 4; ++k)
                    if (!number(v[k])) return false;
                const Pt cur = b.current();
                const bool after_cubic = prev == 'C' || prev == 'S';
                // The first control point mirrors the previous one about the current point: at
                // (10,0) after a control point (8,5) it is (12,-5). When the previous command was
                // no cubic, last_ctrl does not belong to it and the current point is used.
                const Pt c1 = after_cubic ? Pt{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
                b.cubic_to(c1, {o.x + v[0], o.y + v[1]}, {o.x + v[2], o.y + v[3]});
                last_ctrl = {o.x + v[0], o.y + v[1]};
                break;
            }
            case 'Q':
                for (int k = 0; k < 4; ++k)
                    if (!number(v[k])) return false;
                b.quad_to({o.x + v[0], o.y + v[1]}, {o.x + v[2], o.y + v[3]});
                last_ctrl = {o.x + v[0], o.y + v[1]};
                break;
            case 'T': {
                for (int k = 0; k < 2; ++k)
                    if (!number(v[k])) return false;
                const Pt cur = b.current();
                const bool after_quad = prev == 'Q' || prev == 'T';
                const Pt c = after_quad ? Pt{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
                b.quad_to(c, {o.x + v[0], o.y + v[1]});
                // Kept although it was derived, so that in a run of T commands each mirrors the
                // one before it.
                last_ctrl = c;
                break;
            }
            case 'A': {
                bool large = false, sweep = false;
                if (!number(v[0]) || !number(v[1]) || !number(v[2]) || !flag(large) || !flag(sweep) || !number(v[3]) ||
                    !number(v[4]))
                    return false;
                b.arc_to(v[0], v[1], v[2], large, sweep, {o.x + v[3], o.y + v[4]});
                break;
            }
            case 'Z': b.close(); break;
            default: return false;
        }
        // Stored in upper case, so that S and T recognise relative predecessors too.
        prev = up;
        // Checked after each command, so a very long path is refused before ops grows far beyond
        // the limit.
        if (ops.size() > kMaxOutlinePoints) return false;
    }
    return true;
}

// ---- shapes ----

using Attrs = std::vector<std::pair<std::string_view, std::string_view>>;

// The painting attributes in force for an element. The root's values are the base; each shape
// starts from a copy and overrides its own, so nothing carries over from one shape to the next.
struct Style {
    Paint fill = Paint::Black;  // the default fill, refused when a shape would use it
    Paint stroke = Paint::None;
    double stroke_width = 1;
    Cap cap = Cap::Butt;
    Join join = Join::Miter;
    double miter_limit = 4;
};

// Applies one painting attribute; false when it is not one or its value is refused.
enum class StyleResult { NotStyle, Ok, Bad };

// st changes only when the result is Ok. NotStyle lets the caller try the name as something else,
// while Bad ends the parse.
StyleResult apply_style(Style& st, std::string_view name, std::string_view value) {
    if (name == "fill" || name == "stroke") {
        const auto p = parse_paint(value);
        if (!p) return StyleResult::Bad;
        (name == "fill" ? st.fill : st.stroke) = *p;
        return StyleResult::Ok;
    }
    if (name == "stroke-width") {
        const auto w = parse_non_negative(value);
        if (!w) return StyleResult::Bad;
        st.stroke_width = *w;
        return StyleResult::Ok;
    }
    if (name == "stroke-linecap") {
        const std::string_view v = trim(value);
        if (v == "round") st.cap = Cap::Round;
        else if (v == "butt") st.cap = Cap::Butt;
        else if (v == "square") st.cap = Cap::Square;
        else return StyleResult::Bad;
        return StyleResult::Ok;
    }
    if (name == "stroke-linejoin") {
        const std::string_view v = trim(value);
        if (v == "round") st.join = Join::Round;
        else if (v == "bevel") st.join = Join::Bevel;
        else if (v == "miter") st.join = Join::Miter;
        else return StyleResult::Bad;
        return StyleResult::Ok;
    }
    if (name == "stroke-miterlimit") {
        const auto m = parse_length(value);
        // parse_length accepts a px suffix, which a ratio cannot have, hence the search for it.
        if (!m || *m < 1 || value.find("px") != std::string_view::npos) return StyleResult::Bad;
        st.miter_limit = *m;
        return StyleResult::Ok;
    }
    return StyleResult::NotStyle;
}

// Runs clockwise on screen from the top edge. The radii must not pass half their side, which
// add_shape makes sure of; at exactly half, the straight edge between two corners has no length.
void add_rounded_rect(std::vector<Op>& ops, double x, double y, double w, double h, double rx, double ry) {
    PathBuilder b(ops);
    // One radius of zero gives square corners even if the other is set.
    if (rx <= 0 || ry <= 0) {
        b.move_to({x, y});
        b.line_to({x + w, y});
        b.line_to({x + w, y + h});
        b.line_to({x, y + h});
        b.close();
        return;
    }
    b.move_to({x + rx, y});
    b.line_to({x + w - rx, y});
    b.arc_to(rx, ry, 0, false, true, {x + w, y + ry});
    b.line_to({x + w, y + h - ry});
    b.arc_to(rx, ry, 0, false, true, {x + w - rx, y + h});
    b.line_to({x + rx, y + h});
    b.arc_to(rx, ry, 0, false, true, {x, y + h - ry});
    b.line_to({x, y + ry});
    b.arc_to(rx, ry, 0, false, true, {x + rx, y});
    b.close();
}

// Starts at the rightmost point and goes round in quarters, since arc_to adds nothing when an arc
// ends where it began.
void add_ellipse(std::vector<Op>& ops, double cx, double cy, double rx, double ry) {
    PathBuilder b(ops);
    b.move_to({cx + rx, cy});
    b.arc_to(rx, ry, 0, false, true, {cx, cy + ry});
    b.arc_to(rx, ry, 0, false, true, {cx - rx, cy});
    b.arc_to(rx, ry, 0, false, true, {cx, cy - ry});
    b.arc_to(rx, ry, 0, false, true, {cx + rx, cy});
    b.close();
}

// Builds one shape element into the document; false when anything is refused.
bool add_shape(SvgDocument::Impl& doc, const Style& inherited, std::string_view element, const Attrs& attrs) {
    // Works in two passes: the attributes fill st, g and text in whatever order they come, then
    // the geometry is built from them.
    Style st = inherited;
    std::optional<double> g[6];            // geometry attributes by element (below)
    std::optional<std::string_view> text;  // d or points
    // The position of a name in this list is its index in g: for rect g[4] is rx, for ellipse g[3]
    // is ry.
    const auto geometry_names = [&]() -> std::vector<std::string_view> {
        if (element == "rect") return {"x", "y", "width", "height", "rx", "ry"};
        if (element == "circle") return {"cx", "cy", "r"};
        if (element == "ellipse") return {"cx", "cy", "rx", "ry"};
        if (element == "line") return {"x1", "y1", "x2", "y2"};
        return {};
    }();
    const std::string_view text_name = element == "path"                                 ? "d"
                                       : (element == "polyline" || element == "polygon") ? "points"
                                                                                         : "";
    for (const auto& [name, value] : attrs) {
        if (name == "id" || name == "class") continue;
        const StyleResult r = apply_style(st, name, value);
        if (r == StyleResult::Bad) return false;
        if (r == StyleResult::Ok) continue;
        if (!text_name.empty() && name == text_name) {
            text = value;
            continue;
        }
        const auto at = std::find(geometry_names.begin(), geometry_names.end(), name);
        // An attribute that is not understood refuses the document, so an icon is not quietly
        // drawn differently from what its text says.
        if (at == geometry_names.end()) return false;
        const auto v = parse_length(value);
        if (!v) return false;
        g[at - geometry_names.begin()] = *v;
    }
    Shape shape;
    if (element == "path") {
        if (!text || !parse_path_data(*text, shape.ops)) return false;
    } else if (element == "polyline" || element == "polygon") {
        if (!text) return false;
        const auto pts = parse_number_list(*text);
        if (!pts || pts->size() % 2 != 0) return false;
        PathBuilder b(shape.ops);
        for (std::size_t k = 0; k + 1 < pts->size(); k += 2) {
            const Pt p{(*pts)[k], (*pts)[k + 1]};
            k == 0 ? b.move_to(p) : b.line_to(p);
        }
        if (element == "polygon" && !pts->empty()) b.close();
    } else if (element == "rect") {
        const double x = g[0].value_or(0), y = g[1].value_or(0);
        if (!g[2] || !g[3] || *g[2] < 0 || *g[3] < 0) return false;
        const double w = *g[2], h = *g[3];
        if ((g[4] && *g[4] < 0) || (g[5] && *g[5] < 0)) return false;
        // A missing radius takes the value of the other one, then each is capped at half its side:
        // a width of 10 with rx 8 gives 5.
        double rx = g[4] ? *g[4] : g[5].value_or(0);
        double ry = g[5] ? *g[5] : g[4].value_or(0);
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        // A side of zero is accepted but adds no commands, and the shape is left out at the end.
        if (w > 0 && h > 0) add_rounded_rect(shape.ops, x, y, w, h, rx, ry);
    } else if (element == "circle" || element == "ellipse") {
        const double cx = g[0].value_or(0), cy = g[1].value_or(0);
        const bool circle = element == "circle";
        if (!g[2] || (!circle && !g[3])) return false;
        const double rx = *g[2], ry = circle ? *g[2] : *g[3];
        if (rx < 0 || ry < 0) return false;
        if (rx > 0 && ry > 0) add_ellipse(shape.ops, cx, cy, rx, ry);
    } else if (element == "line") {
        PathBuilder b(shape.ops);
        b.move_to({g[0].value_or(0), g[1].value_or(0)});
        b.line_to({g[2].value_or(0), g[3].value_or(0)});
    } else {
        return false;
    }
    // Black here means that neither the element nor the root set a fill. A shape without commands
    // passes, since it paints nothing.
    if (st.fill == Paint::Black && !shape.ops.empty()) return false;  // would be black
    shape.fill = st.fill == Paint::White;
    shape.stroke_width = st.stroke == Paint::White ? st.stroke_width : 0;
    shape.cap = st.cap;
    shape.join = st.join;
    shape.miter_limit = st.miter_limit;
    const double half = shape.stroke_width / 2;
    if (element == "rect") {
        // Both values are present, or the rect branch above would have returned. The radii are
        // worked out again because that branch held them in its own scope.
        const double w = *g[2], h = *g[3];
        const double rx = std::min(g[4] ? *g[4] : g[5].value_or(0), w / 2),
                     ry = std::min(g[5] ? *g[5] : g[4].value_or(0), h / 2);
        shape.simple_fill = true;
        // The sides must leave room for the inner edge of the stroke, and rounded corners must
        // also pass the curvature test used for ellipses below.
        shape.simple_stroke = std::min(w, h) >= 2 * half &&
                              ((rx <= 0 || ry <= 0) || std::min(rx, ry) * std::min(rx, ry) >= half * std::max(rx, ry));
    } else if (element == "circle" || element == "ellipse") {
        const double rx = *g[2], ry = element == "circle" ? *g[2] : *g[3];
        shape.simple_fill = true;
        // The tightest radius of an ellipse is min squared over max. With radii 10 and 4 it is 16
        // / 10 = 1.6, so a stroke up to 3.2 wide does not overlap itself. The product form needs
        // no division by a radius that may be 0.
        shape.simple_stroke = std::min(rx, ry) * std::min(rx, ry) >= half * std::max(rx, ry);
    } else if (shape.ops.size() == 2 && shape.ops[0].kind == OpKind::Move && shape.ops[1].kind == OpKind::Line) {
        // A path or polyline of two points ends up here as well as a line element.
        shape.simple_stroke = true;
    }
    // Having nothing to show is not an error: the element is accepted and merely left out of the
    // list.
    if (!shape.ops.empty() && (shape.fill || shape.stroke_width > 0)) doc.shapes.push_back(std::move(shape));
    return true;
}

// ---- the document ----

// A reader of the small XML subset the documents are written in: comments, one optional
// declaration, elements with quoted attributes, white space between them.
class Reader {
public:
    // Holds a view, and the names and values it hands out point into the same text, which has to
    // stay alive while they are used.
    explicit Reader(std::string_view s) : s_(s) {}

    // Spaces and comments; false on an unterminated comment.
    bool skip_misc() {
        // Loops because spaces and comments may alternate.
        while (true) {
            skip_spaces(s_, i_);
            if (s_.substr(i_).starts_with("<!--")) {
                const std::size_t end = s_.find("-->", i_ + 4);
                if (end == std::string_view::npos) return false;
                i_ = end + 3;
                continue;
            }
            return true;
        }
    }
    bool skip_declaration() {
        if (!s_.substr(i_).starts_with("<?xml")) return true;
        const std::size_t end = s_.find("?>", i_);
        if (end == std::string_view::npos) return false;
        i_ = end + 2;
        return true;
    }
    bool at_end() const { return i_ >= s_.size(); }
    bool starts(std::string_view t) const { return s_.substr(i_).starts_with(t); }
    void advance(std::size_t n) { i_ += n; }

    std::string_view name() {
        // When no name character comes next, the result is empty and the position does not move.
        const std::size_t b = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '_' ||
                                  s_[i_] == ':' || s_[i_] == '.'))
            ++i_;
        return s_.substr(b, i_ - b);
    }

    // After "<name": the attributes up to ">" or "/>". closed tells which.
    bool attributes(Attrs& out, bool& closed) {
        while (true) {
            const std::size_t before = i_;
            skip_spaces(s_, i_);
            if (starts("/>")) {
                i_ += 2;
                closed = true;
                return true;
            }
            if (starts(">")) {
                i_ += 1;
                closed = false;
                return true;
            }
            if (i_ == before) return false;  // attributes are separated by spaces
            const std::string_view n = name();
            if (n.empty()) return false;
            skip_spaces(s_, i_);
            if (!starts("=")) return false;
            ++i_;
            skip_spaces(s_, i_);
            if (at_end() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
            // The value runs to the next quote of the same kind, so the other kind may appear
            // inside it.
            const char q = s_[i_++];
            const std::size_t end = s_.find(q, i_);
            if (end == std::string_view::npos) return false;
            const std::string_view v = s_.substr(i_, end - i_);
            // Entity references are not decoded, so a value holding one is refused rather than
            // misread.
            if (v.find('<') != std::string_view::npos || v.find('&') != std::string_view::npos) return false;
            for (const auto& a : out)
                if (a.first == n) return false;  // an attribute given twice
            out.emplace_back(n, v);
            i_ = end + 1;
        }
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Accepts one root svg element with the shapes directly inside it. The first thing outside the
// subset returns null, so a document is kept whole or not at all.
std::unique_ptr<SvgDocument::Impl> parse_document(std::string_view svg) {
    Reader r(svg);
    if (!r.skip_misc() || !r.skip_declaration() || !r.skip_misc()) return nullptr;
    if (!r.starts("<svg")) return nullptr;
    // Steps over the bracket only, so that name can take the element name and leave the reader at
    // the attributes.
    r.advance(1);
    r.name();
    Attrs attrs;
    bool closed = false;
    if (!r.attributes(attrs, closed)) return nullptr;
    auto doc = std::make_unique<SvgDocument::Impl>();
    Style style;
    std::optional<double> width, height;
    std::optional<std::vector<double>> view_box;
    bool svg_namespace = false;
    for (const auto& [name, value] : attrs) {
        if (name == "id" || name == "class") continue;
        if (name == "xmlns") {
            if (value != "http://www.w3.org/2000/svg") return nullptr;
            svg_namespace = true;
            continue;
        }
        const StyleResult sr = apply_style(style, name, value);
        if (sr == StyleResult::Bad) return nullptr;
        if (sr == StyleResult::Ok) continue;
        if (name == "width" || name == "height") {
            const auto v = parse_non_negative(value);
            // Zero is refused because render divides by these values; the sides of the viewBox are
            // checked for the same reason.
            if (!v || *v == 0) return nullptr;
            (name == "width" ? width : height) = *v;
        } else if (name == "viewBox") {
            view_box = parse_number_list(value);
            if (!view_box || view_box->size() != 4 || (*view_box)[2] <= 0 || (*view_box)[3] <= 0) return nullptr;
        } else {
            return nullptr;
        }
    }
    // The namespace is required, not only checked when it is given.
    if (!svg_namespace) return nullptr;
    if (width && height) doc->size = std::pair{*width, *height};
    if (view_box) {
        doc->vb_x = (*view_box)[0];
        doc->vb_y = (*view_box)[1];
        doc->vb_w = (*view_box)[2];
        doc->vb_h = (*view_box)[3];
    } else if (doc->size) {
        // Without a viewBox the user units are those of width and height, with the origin at
        // (0,0).
        doc->vb_w = doc->size->first;
        doc->vb_h = doc->size->second;
    } else {
        return nullptr;  // nothing to fit
    }
    // A root closed with "/>" is accepted as a document without shapes, which renders fully
    // transparent.
    if (!closed) {
        while (true) {
            if (!r.skip_misc() || r.at_end()) return nullptr;  // truncated, or text
            if (r.starts("</")) {
                r.advance(2);
                if (r.name() != "svg" || !r.skip_misc() || !r.starts(">")) return nullptr;
                r.advance(1);
                break;
            }
            if (!r.starts("<")) return nullptr;  // text content
            r.advance(1);
            const std::string_view element = r.name();
            Attrs shape_attrs;
            bool shape_closed = false;
            if (!r.attributes(shape_attrs, shape_closed)) return nullptr;
            if (!shape_closed) {
                // An open element may hold only spaces and comments before its end tag, so groups
                // with children and elements with text stop here.
                if (!r.skip_misc() || !r.starts("</")) return nullptr;
                r.advance(2);
                if (r.name() != element || !r.skip_misc() || !r.starts(">")) return nullptr;
                r.advance(1);
            }
            // The order of these calls becomes the paint order.
            if (!add_shape(*doc, style, element, shape_attrs)) return nullptr;
        }
    }
    if (!r.skip_misc() || !r.at_end()) return nullptr;
    return doc;
}

// ---- rendering ----

// A FreeType library of the renders, made at its first use (and again after a failure).
struct FreeTypeLibrary {
    FT_Library lib = nullptr;
    FreeTypeLibrary() = default;
    // A copy would release the same library a second time.
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    ~FreeTypeLibrary() {
        if (lib != nullptr) FT_Done_FreeType(lib);
    }
    FT_Library get() {
        if (lib == nullptr && FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }
};

// The libraries lent to one render at a time, kept for later renders until the program
// ends. (A library held in a thread_local would be released when its thread ends, and the
// Windows compiler's runtime frees a thread's storage before the destructors of its
// thread_local objects run.) Never destroyed: a render may still be running on another
// thread while the program ends.
LendingPool<FreeTypeLibrary>& freetype_libraries() {
    static auto* pool = new LendingPool<FreeTypeLibrary>;
    return *pool;
}

// User units to 26.6 pixels, y pointing up as FreeType counts it.
struct Transform {
    double scale = 1, tx = 0, ty = 0;
    int height = 0;
    int samples = 1;  // per pixel on each axis
    bool ok = true;   // false once a point falls outside what 26.6 coordinates hold

    FT_Vector operator()(Pt p) {
        const double x = (p.x * scale + tx) * 64.0;
        // The y axis is flipped here: with a height of 24, scale 1 and ty 0, y = 1 becomes (24 -
        // 1) x 64 = 1472.
        const double y = (height - (p.y * scale + ty)) * 64.0;
        constexpr double kLimit = 64.0 * 1e6;
        // Written as a negation so that NaN is caught too. The point returned then is only a
        // filler: ok stays false, and callers test it before they draw.
        if (!(std::fabs(x) < kLimit && std::fabs(y) < kLimit)) {
            ok = false;
            return {0, 0};
        }
        return {static_cast<FT_Pos>(std::lround(x)), static_cast<FT_Pos>(std::lround(y))};
    }
};

// Coverage composited over the alpha plane, as paint over paint.
struct Canvas {
    // Not owned. Holds width x height bytes with row 0 at the top.
    std::vector<std::uint8_t>* alpha;
    int width, height;
};

void composite_spans(int y, int count, const FT_Span* spans, void* user) {
    const Canvas& c = *static_cast<const Canvas*>(user);
    // FreeType counts rows from the bottom, the plane from the top.
    const int row = c.height - 1 - y;
    if (row < 0 || row >= c.height) return;
    std::uint8_t* line = c.alpha->data() + static_cast<std::size_t>(row) * c.width;
    for (int k = 0; k < count; ++k) {
        // Cuts the span to the row, so that one reaching past either side writes only inside it.
        const int x0 = std::max<int>(0, spans[k].x);
        const int x1 = std::min<int>(c.width, spans[k].x + spans[k].len);
        const unsigned s = spans[k].coverage;
        // Source over destination, rounded: 128 over 128 gives 128 + (128 x 127 + 127) / 255 =
        // 192. The result cannot pass 255, because the old value is scaled into the part that s
        // leaves free.
        for (int x = x0; x < x1; ++x) line[x] = static_cast<std::uint8_t>(s + (line[x] * (255 - s) + 127) / 255);
    }
}

// A path's subpaths as FreeType outline points, tags and contour ends.
struct OutlineData {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;

    void end_contour() {
        // A contour is stored as the index of its last point. The test makes a call without new
        // points since the last contour add nothing, so no empty contour arises.
        if (!points.empty() && (contours.empty() || contours.back() + 1 < static_cast<int>(points.size())))
            contours.push_back(static_cast<short>(points.size() - 1));
    }
    void add(FT_Vector v, char tag) {
        points.push_back(v);
        tags.push_back(tag);
    }
    // Only borrows the vectors: adding points afterwards may move them and leave the outline
    // pointing at freed memory.
    FT_Outline outline() {
        FT_Outline o{};
        // The counts narrow to short, which is why outlines above kMaxOutlinePoints are turned
        // away before they are drawn.
        o.n_points = static_cast<short>(points.size());
        o.n_contours = static_cast<short>(contours.size());
        o.points = points.data();
        o.tags = tags.data();
        o.contours = contours.data();
        o.flags = FT_OUTLINE_NONE;
        return o;
    }
};

// Curves flattened into lines no farther than this from the curve (in pixels) before
// the rasteriser sees them: FreeType's rasteriser flattens to about a quarter of a pixel,
// which thins round strokes visibly at icon sizes.
constexpr double kFlatness = 1.0 / 32;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Receives the callbacks of FT_Outline_Decompose through the user pointer and collects straight
// lines. Each callback returns 0, as FreeType stops at another value.
struct Flattener {
    OutlineData lines;
    double tolerance = kFlatness;
    double cx = 0, cy = 0;  // the current point, 26.6

    void point(double x, double y) {
        // Only the stored point is rounded to whole 26.6 units; cx and cy keep the value as given,
        // as the start of the next curve.
        lines.add({static_cast<FT_Pos>(std::floor(x + 0.5)), static_cast<FT_Pos>(std::floor(y + 0.5))},
                  FT_CURVE_TAG_ON);
        cx = x;
        cy = y;
    }
    // Evenly split in t, in as many lines as keep a curve of this degree within the
    // tolerance (from the largest second difference of its control points).
    int pieces(double second_difference, double factor) const {
        // The gap between curve and chords shrinks with the square of their number, hence the
        // root. A conic with a second difference of 128 (2 pixels) gives sqrt(0.25 x 128 / 2) = 4
        // lines at the starting tolerance.
        const double n = std::ceil(std::sqrt(factor * second_difference / (tolerance * 64.0)));
        return static_cast<int>(std::clamp(n, 1.0, 1000.0));
    }

    static int move_to(const FT_Vector* to, void* user) {
        auto& f = *static_cast<Flattener*>(user);
        // The previous contour has to end before the first point of the new one is stored.
        f.lines.end_contour();
        f.point(to->x, to->y);
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        static_cast<Flattener*>(user)->point(to->x, to->y);
        return 0;
    }
    static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto& f = *static_cast<Flattener*>(user);
        const double x0 = f.cx, y0 = f.cy;
        // Zero when the control point lies midway between the ends: the curve is then a straight
        // line, and pieces clamps the count to 1.
        const double dd = length(x0 - 2.0 * c->x + to->x, y0 - 2.0 * c->y + to->y);
        const int n = f.pieces(dd, 0.25);
        // Adds the inner points only. The end point is then taken from the given coordinates, so
        // the next command starts on it without a rounding gap.
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            f.point(u * u * x0 + 2 * u * t * c->x + t * t * to->x, u * u * y0 + 2 * u * t * c->y + t * t * to->y);
        }
        f.point(to->x, to->y);
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto& f = *static_cast<Flattener*>(user);
        const double x0 = f.cx, y0 = f.cy;
        // A cubic has two second differences; the larger one bounds its bend over the whole
        // length.
        const double dd = std::max(length(x0 - 2.0 * c1->x + c2->x, y0 - 2.0 * c1->y + c2->y),
                                   length(c1->x - 2.0 * c2->x + to->x, c1->y - 2.0 * c2->y + to->y));
        const int n = f.pieces(dd, 0.75);
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
            f.point(a * x0 + b * c1->x + cc * c2->x + d * to->x, a * y0 + b * c1->y + cc * c2->y + d * to->y);
        }
        f.point(to->x, to->y);
        return 0;
    }
};

// Renders one outline (non-zero winding) over the canvas, its curves flattened first.
bool render_outline(FT_Library lib, FT_Outline& outline, Canvas& canvas) {
    // The two zeros are shift and delta, so the coordinates reach the callbacks unchanged.
    static const FT_Outline_Funcs funcs = {
        Flattener::move_to, Flattener::line_to, Flattener::conic_to, Flattener::cubic_to, 0, 0};
    Flattener f;
    // Coarser when a very large drawing would pass the points an outline holds.
    for (int attempt = 0;; ++attempt) {
        f.lines = {};
        if (FT_Outline_Decompose(&outline, &funcs, &f) != 0) return false;
        f.lines.end_contour();
        if (f.lines.points.size() <= kMaxOutlinePoints) break;
        if (attempt == 4) return false;
        // Four times the tolerance about halves the lines per curve. The attempts go from 1/32
        // over 1/8, 1/2 and 2 to 8 pixels before the outline is given up.
        f.tolerance *= 4;
    }
    // An outline without contours paints nothing and counts as done.
    if (f.lines.contours.empty()) return true;
    FT_Outline flat = f.lines.outline();
    FT_Raster_Params params{};
    params.source = &flat;
    // Direct mode hands the spans to composite_spans instead of filling a bitmap, which lets one
    // paint be laid over another; the clip box limits them to the canvas.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = composite_spans;
    params.user = &canvas;
    params.clip_box = {0, 0, canvas.width, canvas.height};
    return FT_Outline_Render(lib, &flat, &params) == 0;
}

// Puts all subpaths into one outline, so that they share the non-zero rule and an inner subpath
// running the other way cuts a hole.
bool fill_shape(FT_Library lib, const Shape& shape, Transform& tf, Canvas& canvas) {
    OutlineData d;
    for (const Op& op : shape.ops) {
        switch (op.kind) {
            case OpKind::Move:
                d.end_contour();
                d.add(tf(op.p[0]), FT_CURVE_TAG_ON);
                break;
            case OpKind::Line: d.add(tf(op.p[0]), FT_CURVE_TAG_ON); break;
            case OpKind::Quad:
                d.add(tf(op.p[0]), FT_CURVE_TAG_CONIC);
                d.add(tf(op.p[1]), FT_CURVE_TAG_ON);
                break;
            case OpKind::Cubic:
                d.add(tf(op.p[0]), FT_CURVE_TAG_CUBIC);
                d.add(tf(op.p[1]), FT_CURVE_TAG_CUBIC);
                d.add(tf(op.p[2]), FT_CURVE_TAG_ON);
                break;
            case OpKind::Close: break;  // outlines are closed
        }
    }
    d.end_contour();
    // Tested once, after all points have gone through tf, since a single point out of range spoils
    // the outline.
    if (!tf.ok || d.points.size() > kMaxOutlinePoints) return false;
    if (d.contours.empty()) return true;
    FT_Outline o = d.outline();
    return render_outline(lib, o, canvas);
}

// Chord of the pieces a curve is cut into before it is stroked, in pixels.
constexpr double kCurvePiece = 32;

// The point a command ends on (a close ends on its subpath's start).
Pt op_end(const Op& op, Pt start) {
    switch (op.kind) {
        case OpKind::Move:
        case OpKind::Line: return op.p[0];
        case OpKind::Quad: return op.p[1];
        case OpKind::Cubic: return op.p[2];
        case OpKind::Close: return start;
    }
    return start;
}

// The stroke of one straight segment from a to b, as the outline to fill: a rectangle
// with its two caps (half discs for round, half squares for square).
Shape segment_outline(Pt a, Pt b, double r, Cap cap) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // Divides by len, so the ends must differ; stroke_shape calls this only for segments of at
    // least 1/64 pixel.
    const Pt u{(b.x - a.x) / len * r, (b.y - a.y) / len * r};  // along, r long
    const Pt n{-u.y, u.x};                                     // across, r long
    const auto at = [](Pt c, Pt d1, double k1, Pt d2, double k2) {
        return Pt{c.x + d1.x * k1 + d2.x * k2, c.y + d1.y * k1 + d2.y * k2};
    };
    Shape out;
    out.fill = true;
    PathBuilder p(out.ops);
    // From (0,0) to (10,0) with r = 1, u is (1,0) and n is (0,1). Butt corners are then (0,1),
    // (10,1), (10,-1) and (0,-1); a square cap moves them out to x = -1 and x = 11.
    const double ext = cap == Cap::Square ? 1 : 0;
    p.move_to(at(a, n, 1, u, -ext));
    p.line_to(at(b, n, 1, u, ext));
    constexpr double k = 0.5522847498307936;  // quarter circle as a cubic
    if (cap == Cap::Round) {
        // Each half disc is two quarter curves that meet at the tip, r beyond the end of the
        // segment.
        p.cubic_to(at(b, n, 1, u, k), at(b, u, 1, n, k), at(b, u, 1, n, 0));
        p.cubic_to(at(b, u, 1, n, -k), at(b, n, -1, u, k), at(b, n, -1, u, 0));
    } else {
        p.line_to(at(b, n, -1, u, ext));
    }
    p.line_to(at(a, n, -1, u, -ext));
    if (cap == Cap::Round) {
        p.cubic_to(at(a, n, -1, u, -k), at(a, u, -1, n, -k), at(a, u, -1, n, 0));
        p.cubic_to(at(a, u, -1, n, k), at(a, n, 1, u, -k), at(a, n, 1, u, 0));
    }
    p.close();
    return out;
}

// Paints in up to two steps: FreeType's stroker turns the subpaths that have a length into an
// outline to fill, and those without one are gathered as dots and filled after it. A single
// segment normally skips the stroker.
bool stroke_shape(FT_Library lib, const Shape& shape, Transform& tf, Canvas& canvas) {
    const double radius_px = shape.stroke_width * tf.scale / 2;
    if (radius_px <= 0) return true;
    if (!(radius_px < 1e6)) return false;  // beyond what 26.6 coordinates hold
    if (shape.ops.size() == 2 && shape.ops[0].kind == OpKind::Move && shape.ops[1].kind == OpKind::Line) {
        const Pt a = shape.ops[0].p[0], b = shape.ops[1].p[0];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // A shorter segment has no reliable direction after rounding and goes on to the general
        // code below, where it can become a dot.
        if (len * tf.scale * 64 >= 1)
            return fill_shape(lib, segment_outline(a, b, shape.stroke_width / 2, shape.cap), tf, canvas);
    }
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(lib, &stroker) != 0) return false;
    // Releases the stroker on each return below.
    const std::unique_ptr<FT_StrokerRec_, void (*)(FT_Stroker)> guard(stroker, FT_Stroker_Done);
    const FT_Stroker_LineCap cap = shape.cap == Cap::Round    ? FT_STROKER_LINECAP_ROUND
                                   : shape.cap == Cap::Square ? FT_STROKER_LINECAP_SQUARE
                                                              : FT_STROKER_LINECAP_BUTT;
    // A miter longer than the limit becomes a bevel.
    const FT_Stroker_LineJoin join = shape.join == Join::Round   ? FT_STROKER_LINEJOIN_ROUND
                                     : shape.join == Join::Bevel ? FT_STROKER_LINEJOIN_BEVEL
                                                                 : FT_STROKER_LINEJOIN_MITER_FIXED;
    // The limit is 16.16 fixed point. The cap at 1000 keeps it within 32 bits, which is all that
    // FT_Fixed holds on Windows.
    const FT_Fixed miter = static_cast<FT_Fixed>(std::lround(std::min(shape.miter_limit, 1000.0) * 65536.0));
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(radius_px * 64.0)), cap, join, miter);

    // Subpaths whose points all fall on one 26.6 point are dots, drawn as the cap would.
    std::vector<FT_Vector> dots;
    const std::vector<Op>& ops = shape.ops;
    std::size_t k = 0;
    while (k < ops.size()) {
        if (ops[k].kind != OpKind::Move) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < ops.size() && ops[end].kind != OpKind::Move) ++end;
        const FT_Vector start = tf(ops[k].p[0]);
        bool closed = false, moves = false;
        for (std::size_t j = k + 1; j < end; ++j) {
            const Op& op = ops[j];
            if (op.kind == OpKind::Close) closed = true;
            // How many points of p the command uses. The unused ones are zero and would wrongly
            // count as movement.
            const int used = op.kind == OpKind::Cubic  ? 3
                             : op.kind == OpKind::Quad ? 2
                             : op.kind == OpKind::Line ? 1
                                                       : 0;
            for (int m = 0; m < used; ++m) {
                const FT_Vector v = tf(op.p[m]);
                moves = moves || v.x != start.x || v.y != start.y;
            }
        }
        if (!moves) {
            if (end > k + 1) dots.push_back(start);  // a lone moveto draws nothing
            k = end;
            continue;
        }
        FT_Vector first = start;
        // The last argument says whether the subpath is open: an open one gets caps, a closed one
        // a join at its start.
        if (FT_Stroker_BeginSubPath(stroker, &first, closed ? 0 : 1) != 0) return false;
        FT_Vector cur = start;
        const auto same = [](FT_Vector a, FT_Vector b) { return a.x == b.x && a.y == b.y; };
        std::optional<Pt> prev_end;  // where the last command ended, in user units
        // prev_end is updated in the loop header so that the continue statements in the body still
        // advance it.
        for (std::size_t j = k + 1; j < end; prev_end = op_end(ops[j], ops[k].p[0]), ++j) {
            const Op& op = ops[j];
            FT_Error e = 0;
            if (op.kind == OpKind::Line) {
                FT_Vector a = tf(op.p[0]);
                // Compared in 26.6 units, where a line that stays on one point has no direction to
                // offset.
                if (same(a, cur)) continue;
                e = FT_Stroker_LineTo(stroker, &a);
                cur = a;
            } else if (op.kind == OpKind::Quad || op.kind == OpKind::Cubic) {
                // As a cubic, cut into pieces of at most kCurvePiece pixels of chord: the
                // stroker offsets a curve by its control points, which drifts from the true
                // offset on long curves (a pixel at 4096 pixels).
                const Pt p0 = j > k && prev_end ? *prev_end : ops[k].p[0];
                Pt c1 = op.p[0], c2 = op.p[1], p3 = op.p[2];
                if (op.kind == OpKind::Quad) {
                    p3 = op.p[1];
                    // Rewrites the quadratic as the same curve in cubic form: from (0,0) over
                    // (3,3) to (6,0), the control points become (2,2) and (4,2).
                    c1 = {p0.x + 2.0 / 3 * (op.p[0].x - p0.x), p0.y + 2.0 / 3 * (op.p[0].y - p0.y)};
                    c2 = {p3.x + 2.0 / 3 * (op.p[0].x - p3.x), p3.y + 2.0 / 3 * (op.p[0].y - p3.y)};
                }
                FT_Vector last = tf(p3);
                if (same(last, cur)) continue;  // a curve back to its start point is not met in the icons
                // The control polygon is at least as long as the curve, so it serves as an upper
                // bound. A hull of 100 pixels gives ceil(100 / 32) = 4 pieces; on the finer grid
                // both scale and divisor double, so the count stays the same.
                const double hull = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                                    std::hypot(p3.x - c2.x, p3.y - c2.y);
                const int m =
                    static_cast<int>(std::clamp(std::ceil(hull * tf.scale / (kCurvePiece * tf.samples)), 1.0, 256.0));
                const auto at = [&](double t) {
                    const double u = 1 - t;
                    return Pt{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                              u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
                };
                const auto slope = [&](double t) {
                    const double u = 1 - t;
                    return Pt{3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
                              3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
                };
                for (int i = 0; i < m && e == 0; ++i) {
                    // The part of a cubic between t0 and t1 is itself a cubic. Its control points
                    // lie a third of the interval along the slopes at its two ends, and h is that
                    // third.
                    const double t0 = double(i) / m, t1 = double(i + 1) / m, h = (t1 - t0) / 3;
                    const Pt a0 = at(t0), a3 = at(t1), d0 = slope(t0), d1 = slope(t1);
                    FT_Vector a = tf({a0.x + h * d0.x, a0.y + h * d0.y});
                    FT_Vector b = tf({a3.x - h * d1.x, a3.y - h * d1.y});
                    // The last piece takes the end point already converted, so rounding inside at
                    // cannot shift the end of the curve.
                    FT_Vector c = i + 1 == m ? last : tf(a3);
                    if (same(c, cur)) continue;
                    e = FT_Stroker_CubicTo(stroker, &a, &b, &c);
                    cur = c;
                }
            } else if (op.kind == OpKind::Close && !same(cur, start)) {
                // Adds the closing edge when the last command stopped short of the start; a
                // subpath that is already back there needs none.
                FT_Vector back = start;
                e = FT_Stroker_LineTo(stroker, &back);
                cur = start;
            }
            if (e != 0) return false;
        }
        if (FT_Stroker_EndSubPath(stroker) != 0) return false;
        k = end;
    }
    if (!tf.ok) return false;

    FT_UInt n_points = 0, n_contours = 0;
    if (FT_Stroker_GetCounts(stroker, &n_points, &n_contours) != 0) return false;
    if (n_points > kMaxOutlinePoints) return false;
    if (n_points > 0) {
        OutlineData d;
        d.points.resize(n_points);
        d.tags.resize(n_points);
        d.contours.resize(n_contours);
        FT_Outline o = d.outline();
        // FT_Stroker_Export appends behind the points and contours already counted, so the counts
        // go back to 0 while the arrays keep their full size.
        o.n_points = 0;
        o.n_contours = 0;
        FT_Stroker_Export(stroker, &o);
        if (!render_outline(lib, o, canvas)) return false;
    }
    // Butt caps add nothing beyond the ends of a line, so with them a dot has no area.
    if (!dots.empty() && shape.cap != Cap::Butt) {
        // A dot is a disc (round caps) or a square (square caps) of the stroke's width.
        Shape dot;
        dot.fill = true;
        const double r = shape.stroke_width / 2;
        for (const FT_Vector& v : dots) {
            // Undoes the Transform, because the shape builders and fill_shape take user units.
            // With height 24, scale 2 and ty 0, a y of 1280 is 20 pixels from the bottom, hence
            // (24 - 20) / 2 = 2.
            const Pt c{((v.x / 64.0) - tf.tx) / tf.scale, ((tf.height - v.y / 64.0) - tf.ty) / tf.scale};
            if (shape.cap == Cap::Round) add_ellipse(dot.ops, c.x, c.y, r, r);
            else add_rounded_rect(dot.ops, c.x - r, c.y - r, 2 * r, 2 * r, 0, 0);
        }
        if (!fill_shape(lib, dot, tf, canvas)) return false;
    }
    return true;
}

}  // namespace

// Takes 32-bit pixels with alpha in the highest byte, then red, green and blue multiplied by
// alpha, and writes R, G, B, A bytes with the colours divided back. stride counts bytes; dst is
// packed and needs width x height x 4 bytes.
void unpremultiply_argb32(const std::uint8_t* src, int width, int height, int stride, std::uint8_t* dst) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            // Copied into a native integer, so the row needs no alignment and the shifts hold for
            // either byte order.
            std::memcpy(&p, row + x * 4, 4);
            const std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a == 0) {
                // Alpha 0 leaves no colour to recover, and the division below would divide by
                // zero.
                r = g = b = 0;
            } else if (a < 255) {
                // Rounded division: red 64 at alpha 128 gives (64 x 255 + 64) / 128 = 128. The min
                // holds a colour that is larger than its alpha.
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            dst[3] = static_cast<std::uint8_t>(a);
            dst += 4;
        }
    }
}

SvgDocument::SvgDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The move operations and the destructor are defined here, where Impl is complete, since
// unique_ptr needs the full type to delete it.
SvgDocument::SvgDocument(SvgDocument&&) noexcept = default;
SvgDocument& SvgDocument::operator=(SvgDocument&&) noexcept = default;
SvgDocument::~SvgDocument() = default;

std::optional<SvgDocument> SvgDocument::parse(std::string_view svg) {
    std::unique_ptr<Impl> impl = parse_document(svg);
    if (!impl) return std::nullopt;
    return SvgDocument(std::move(impl));
}

// Reads impl_ without a test, so a document that was moved from must not be asked; the same goes
// for render.
std::optional<std::pair<double, double>> SvgDocument::intrinsic_size() const { return impl_->size; }

std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width, int height) {
    // render tests the same limits; testing them here spares the parse of a document that could
    // not be drawn.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    const std::optional<SvgDocument> doc = SvgDocument::parse(svg);
    if (!doc) return std::nullopt;
    return doc->render(width, height);
}

std::optional<RgbaImage> SvgDocument::render(int width, int height) const {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    // lent has to live until the render ends: lib belongs to it, and one FreeType library must not
    // serve two threads at once.
    const auto lent = freetype_libraries().take();
    FT_Library lib = lent->get();
    if (lib == nullptr) return std::nullopt;
    const Impl& d = *impl_;
    // The document's own box fitted into the pixels, then the view box into that box,
    // each keeping its aspect ratio, centred.
    const double iw = d.size ? d.size->first : d.vb_w, ih = d.size ? d.size->second : d.vb_h;
    // Example: a 48 x 24 document in 32 x 32 pixels gets s0 = 2/3, a box of 32 x 16 and by = 8. A
    // viewBox of 24 x 24 then has scale 2/3, is 16 wide, and sits at tx = 8 and ty = 8.
    const double s0 = std::min(width / iw, height / ih);
    const double bw = iw * s0, bh = ih * s0;
    const double bx = (width - bw) / 2, by = (height - bh) / 2;
    Transform tf;
    tf.scale = std::min(bw / d.vb_w, bh / d.vb_h);
    tf.tx = bx + (bw - d.vb_w * tf.scale) / 2 - d.vb_x * tf.scale;
    tf.ty = by + (bh - d.vb_h * tf.scale) / 2 - d.vb_y * tf.scale;
    tf.height = height;
    // Extreme boxes can overflow the divisions above; such a document is refused before a point is
    // converted.
    if (!std::isfinite(tf.scale) || !std::isfinite(tf.tx) || !std::isfinite(tf.ty)) return std::nullopt;

    // One byte per pixel is enough: the paint is white, so drawing changes the coverage alone.
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * height, 0);
    // FreeType's rasteriser adds up the coverage of an outline where it overlaps itself
    // (a stroke ending on its start, a cusp), so such an edge pixel comes out too bright.
    // Each paint that may overlap itself is drawn at 2 x 2 samples per pixel and averaged:
    // the excess shrinks to the few samples on the overlapping edge. Large drawings are
    // drawn at one sample.
    const int n = std::max(width, height) <= 256 ? 2 : 1;
    // The same mapping on a grid n times finer. height grows too because the y flip uses it, and
    // samples lets stroke_shape cut its curves as at normal size.
    Transform fine = tf;
    fine.scale *= n;
    fine.tx *= n;
    fine.ty *= n;
    fine.height = height * n;
    fine.samples = n;
    std::vector<std::uint8_t> samples;
    Canvas canvas{&alpha, width, height};
    Canvas fine_canvas = canvas;
    if (n > 1) {
        // At most 512 x 512 bytes, allocated once and used again for each paint.
        samples.resize(static_cast<std::size_t>(width) * n * height * n);
        fine_canvas = Canvas{&samples, width * n, height * n};
    }
    // One paint: fill or stroke, composited over what is drawn.
    const auto paint = [&](bool simple, auto&& draw) {
        if (n == 1 || simple) return draw(tf, canvas);
        // The previous paint has to be gone: each one is averaged by itself and only then laid
        // over the result.
        std::fill(samples.begin(), samples.end(), 0);
        if (!draw(fine, fine_canvas)) return false;
        const int stride = width * n;
        const int area = n * n;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* rows = samples.data() + static_cast<std::size_t>(y) * n * stride;
            std::uint8_t* out = alpha.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                unsigned sum = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx) sum += rows[sy * stride + x * n + sx];
                if (sum == 0) continue;
                // Rounded mean: two full samples out of four give (510 + 2) / 4 = 128, and four
                // give 255, so c fits a byte.
                const unsigned c = (sum + area / 2) / area;
                out[x] = static_cast<std::uint8_t>(c + (out[x] * (255 - c) + 127) / 255);
            }
        }
        return true;
    };
    // Shapes go in document order, and within a shape the stroke lies over the fill. A paint that
    // fails drops the image instead of returning part of it.
    for (const Shape& shape : d.shapes) {
        if (shape.fill &&
            !paint(shape.simple_fill, [&](Transform& t, Canvas& c) { return fill_shape(lib, shape, t, c); }))
            return std::nullopt;
        if (shape.stroke_width > 0 &&
            !paint(shape.simple_stroke, [&](Transform& t, Canvas& c) { return stroke_shape(lib, shape, t, c); }))
            return std::nullopt;
    }
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.rgba.resize(alpha.size() * 4);
    std::uint8_t* out = img.rgba.data();
    for (const std::uint8_t a : alpha) {
        // The colour is not multiplied by alpha: a partly covered pixel stays white and its edge
        // lives in the alpha alone. Untouched pixels are zero in all four bytes, as
        // unpremultiply_argb32 leaves them too.
        const std::uint8_t c = a == 0 ? 0 : 255;
        out[0] = c;
        out[1] = c;
        out[2] = c;
        out[3] = a;
        out += 4;
    }
    return img;
}

// Parses the whole document for this, so nothing comes back both for text that is refused and for
// a document that lacks width or height.
std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view svg) {
    const std::optional<SvgDocument> doc = SvgDocument::parse(svg);
    if (!doc) return std::nullopt;
    return doc->intrinsic_size();
}

}  // namespace tf::lucide
