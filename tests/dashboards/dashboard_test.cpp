/*
 * Checks how dashboard files are read, written and refused, and how their fractions become pixels.
 * Four of the tests start from the fixture bench_tuner.qzdash, so its widget order, values and
 * even its spacing are part of what they expect. Reading turns bytes into a Dashboard or throws
 * DataError with a Spanish message; writing has to give bytes that read back equal. The last two
 * tests cover the geometry and the line and column positions of the kind quoted in JSON error
 * messages.
 */
#include "dashboards/dashboard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "dashboards/dashboard_defaults.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

// A file that cannot be opened is reported by name, but the function goes on and returns empty
// bytes, which read_dashboard then refuses as invalid JSON.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(QZ_TEST_DATA_DIR "/dashboards/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(DashboardFile, ReadsEveryKindWithItsSettings) {
    const Dashboard d = read_dashboard(fixture("bench_tuner.qzdash"));
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.title, "Banco · mezcla y temperaturas");
    EXPECT_EQ(d.canvas_width, 1920);
    EXPECT_EQ(d.canvas_height, 1080);
    ASSERT_EQ(d.widgets.size(), 7u);
    // One widget of each kind listed, in the order of the file. The indices used below and the
    // widget numbers in the refusal tests rest on this order.
    const WidgetKind kinds[] = {
        WidgetKind::dial, WidgetKind::digital, WidgetKind::vertical_bar, WidgetKind::horizontal_bar,
        WidgetKind::lamp, WidgetKind::graph,   WidgetKind::label};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(d.widgets[i].kind, kinds[i]) << i;
    // A band holds a lower and an upper limit, and a missing one is nullopt: this dial has danger
    // only above 7200.
    EXPECT_EQ(d.widgets[0].danger, (Band{std::nullopt, 7200.0}));
    EXPECT_EQ(d.widgets[1].digits, 2);
    EXPECT_EQ(d.widgets[1].minimum, 10);
    EXPECT_EQ(d.widgets[3].danger, (Band{100.0, 700.0}));
    EXPECT_EQ(d.widgets[4].condition, "clt > 100");
    EXPECT_TRUE(d.widgets[4].alarm);
    EXPECT_EQ(d.widgets[5].graph_channels, (std::vector<std::string>{"rpm", "map", "tps"}));
    EXPECT_EQ(d.widgets[5].window_s, 60);
}

// What is saved reads back the same, and keys a newer program wrote survive a save.
TEST(DashboardFile, RoundTripKeepsEverythingIncludingUnknownKeys) {
    const Dashboard designed = read_dashboard(fixture("bench_tuner.qzdash"));
    // Keys the reader does not know are kept at the level where they stood: the dashboard has its
    // own set, and so does each widget.
    EXPECT_EQ(designed.unknown.value("theme").toObject().value("accent").toString(), "#00A8FF");
    EXPECT_EQ(designed.widgets[1].unknown.value("needle_style").toString(), "thin");

    // A dashboard with unknown keys, the built-in one and an empty one, so that defaults and an
    // empty widget list must survive as well.
    const Dashboard shapes[] = {designed, standard_dashboard(), Dashboard{}};
    for (const Dashboard& d : shapes) {
        const QByteArray bytes = write_dashboard(d);
        EXPECT_EQ(read_dashboard(bytes), d) << bytes.toStdString();
    }
    // Parsed with Qt alone, so the key is shown to be in the bytes at its own level without
    // relying on read_dashboard.
    const QJsonObject saved = QJsonDocument::fromJson(write_dashboard(designed)).object();
    EXPECT_EQ(saved.value("theme").toObject().value("accent").toString(), "#00A8FF");

    test::TempDir dir;
    const auto path = dir.path() / "tablero.qzdash";
    save_dashboard(designed, path);
    EXPECT_EQ(load_dashboard(path), designed);
    // A file that cannot be read gives FileError, unlike one with bad content, which gives
    // DataError.
    EXPECT_THROW(load_dashboard(dir.path() / "no-such.qzdash"), FileError);
}

// A file that is not a whole, valid dashboard is refused with a message that names the fault.
TEST(DashboardFile, BrokenFilesAreRefusedWhole) {
    const QByteArray good = fixture("bench_tuner.qzdash");
    // Makes one broken spot in a good file. The check on `from` matters: if the fixture's text
    // changed, replace() would find nothing and the case would test an intact file.
    auto edited = [&](const char* from, const char* to) {
        QByteArray copy = good;
        EXPECT_TRUE(copy.contains(from)) << from;
        return copy.replace(from, to);
    };
    // Columns count characters from 1, not bytes. In the second case the text has 30 characters,
    // so its end is column 31, although the ñ takes two bytes. Widgets are counted from 1 too: the
    // vertical bar at index 2 is «Widget 3».
    const struct {
        QByteArray bytes;
        std::string message;
    } cases[] = {
        {"{\n  \"version\": 1,\n  \"canvas\": {\"width\": 10 \"height\": 10}}",
         "El tablero no es JSON válido: un objeto sin cerrar (línea 3, columna 27)."},
        {"{\"title\": \"Año\", \"version\": 1,", "(línea 1, columna 31)"},
        {"", "El tablero no es JSON válido"},
        {"[1, 2]", "El tablero debe ser un objeto JSON."},
        {edited("\"version\": 1,", ""), "Falta «version» en el tablero."},
        {edited("\"version\": 1", "\"version\": 0"), "«version» debe ser un entero entre 1"},
        {edited("\"format\": \"qzdash\"", "\"format\": \"msq\""), "no es un tablero"},
        {edited("\"width\": 1920", "\"width\": \"1920\""), "«canvas»: «width» debe ser un número."},
        {edited("\"kind\": \"vbar\"", "\"kind\": \"tacho\""),
         "Widget 3: tipo «tacho» desconocido."},
        {edited("\"x\": 0.25", "\"x\": 0.9"), "Widget 2: la posición y el tamaño deben ser"},
        {edited("\"min\": 10, \"max\": 20", "\"min\": 20, \"max\": 10"),
         "Widget 2: el rango debe tener «min» menor que «max»."},
        {edited("\"digits\": 2", "\"digits\": 2.5"), "Widget 2: «digits» debe ser un entero"},
        {edited("\"danger\": { \"above\": 105 }", "\"danger\": 105"),
         "Widget 3: «danger» debe ser"},
        {edited("\"alarm\": true", "\"alarm\": \"sí\""),
         "Widget 5: «alarm» debe ser true o false."},
        {edited("[\"rpm\", \"map\", \"tps\"]", "[\"rpm\", \"map\", \"tps\", \"afr\"]"),
         "Widget 6: una gráfica lleva de 1 a 3 canales"},
        {edited("\"window_s\": 60", "\"window_s\": 0"), "Widget 6: «window_s» debe estar entre"},
        {edited("\"widgets\": [", "\"widgets\": {\"a\": ["), "El tablero no es JSON válido"},
    };
    for (const auto& c : cases) {
        try {
            read_dashboard(c.bytes);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const DataError& e) {
            // A substring is enough, so a case can give just the telling part of a longer message.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "\nexpected: " << c.message;
        }
    }
}

TEST(DashboardFile, FractionsBecomePixelsAtAnySize) {
    DashboardWidget left;
    left.x = 0.0, left.y = 0.5, left.width = 1.0 / 3.0, left.height = 0.5;
    DashboardWidget next = left;
    next.x = 1.0 / 3.0;
    // The edges are rounded, not the widths. At 1366 pixels a third is 455.33 and two thirds
    // 910.67, so the edges fall on 455 and 911 and the second widget is 456 wide, one more than
    // the first. Rounding the widths alone would make both 455 and lose a pixel.
    const struct {
        QSize size;
        QRect left;
        QRect next;
    } cases[] = {
        {{1920, 1080}, QRect(0, 540, 640, 540), QRect(640, 540, 640, 540)},
        {{1366, 768}, QRect(0, 384, 455, 384), QRect(455, 384, 456, 384)},
    };
    // QRect::right() is the last pixel inside, left + width - 1, so the neighbour starts one
    // further: 454 + 1 = 455.
    for (const auto& c : cases) {
        EXPECT_EQ(widget_rect(left, c.size), c.left) << c.size.width();
        EXPECT_EQ(widget_rect(next, c.size), c.next) << c.size.width();
        // Neighbours touch: the right edge of one is the left edge of the other.
        EXPECT_EQ(widget_rect(left, c.size).right() + 1, widget_rect(next, c.size).left());
    }
    // The same file fills the smaller screen in the same proportions.
    const Dashboard d = read_dashboard(fixture("bench_tuner.qzdash"));
    const QRect graph_big = widget_rect(d.widgets[5], {1920, 1080});
    const QRect graph_small = widget_rect(d.widgets[5], {1366, 768});
    EXPECT_EQ(graph_big, QRect(0, 540, 1920, 540));
    EXPECT_EQ(graph_small, QRect(0, 384, 1366, 384));
}

TEST(DashboardFile, TextPositionCountsLinesAndCharacters) {
    // The ñ takes bytes 3 and 4, the € bytes 6 to 8. A hex escape swallows all hex digits after
    // it, so the character that follows one must not be such a digit.
    const QByteArray text = "ab\n\xC3\xB1o\xE2\x82\xAC x";  // "ab\nño€ x"
    const struct {
        qsizetype offset;
        TextPosition at;
    } cases[] = {{0, {1, 1}}, {2, {1, 3}}, {3, {2, 1}}, {5, {2, 2}}, {9, {2, 4}}, {99, {2, 6}}};
    for (const auto& c : cases) EXPECT_EQ(text_position(text, c.offset), c.at) << c.offset;
}

}  // namespace
}  // namespace qz
