#pragma once
// The program's one palette. Every drawn part and every styled widget takes its colors from
// COLORS by name, so a color is changed in this file and nowhere else.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QColor>
#include <QString>

namespace qz {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr bool operator==(const Color&) const = default;

    // "#rrggbb" (either letter case) to a color; anything else is refused.
    static constexpr Color hex(std::string_view text) {
        if (text.size() != 7 || text[0] != '#') throw std::invalid_argument("color is not #rrggbb");
        return Color{byte_at(text, 1), byte_at(text, 3), byte_at(text, 5)};
    }

    // "#rrggbb" in lower case, the form color texts are compared in.
    std::string name() const {
        constexpr char digits[] = "0123456789abcdef";
        std::string out = "#";
        for (std::uint8_t v : {r, g, b}) {
            out += digits[v >> 4];
            out += digits[v & 0x0F];
        }
        return out;
    }

    // This color moved `share` (0 to 1) of the way toward `background`: how a value that is no
    // longer live is drawn.
    constexpr Color toward(Color background, double share) const {
        const auto mix = [share](std::uint8_t from, std::uint8_t to) {
            return static_cast<std::uint8_t>(from + (to - from) * share + 0.5);
        };
        return Color{mix(r, background.r), mix(g, background.g), mix(b, background.b)};
    }

    QColor qcolor() const { return QColor(r, g, b); }
    // For style sheets.
    QString qname() const { return QString::fromLatin1(name()); }

private:
    static constexpr int digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("color has a character that is not a hex digit");
    }
    static constexpr std::uint8_t byte_at(std::string_view text, std::size_t i) {
        return static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1]));
    }
};

struct Palette {
    Color bg = Color::hex("#0A0A0A");
    Color panel = Color::hex("#11161A");
    Color panel2 = Color::hex("#182229");
    Color blue = Color::hex("#00A8FF");
    Color red = Color::hex("#FF2020");
    Color silver = Color::hex("#C8C8C8");
    Color green = Color::hex("#00E060");
    Color muted = Color::hex("#71808A");
    Color grid = Color::hex("#26343C");
    Color white = Color::hex("#F5F7F8");
    Color amber = Color::hex("#F7B955");
};

inline constexpr Palette COLORS{};

}  // namespace qz
