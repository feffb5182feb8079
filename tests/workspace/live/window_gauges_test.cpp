// The gauges the user chooses, the live graph's curves from CANALES and the Editar menu.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QUndoStack>

#include "definitions/output_channels.h"
#include "support/temp_dir.h"
#include "widgets/channel_list_view.h"
#include "widgets/map_table_view.h"
#include "widgets/tooltip.h"
#include "workspace/common/window_fixture.h"

namespace qz::test {
namespace {

// Drives a whole main window through its widgets and checks what the user would see after choosing
// gauges, replacing a graph curve or undoing a table edit. Samples go in through receive() and
// reach the gauges at the next tick(), so the tests call both before reading a dial. Channels
// beyond the built-in ones come from the sample definition, which has to be loaded into the window
// before their keys can be chosen. The last test builds its own window, because the settings must
// be on disk before construction.
const std::filesystem::path SAMPLE_DEFINITION =
    std::filesystem::path(QZ_SOURCE_ASSET_DIR) / "definitions" / "speeduino.ini";

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Separators, submenus and disabled entries are left out, so the list holds just what can be
// picked at this level, in menu order. Callers that compare whole lists therefore check the order
// too.
QStringList texts(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && !action->menu() && action->isEnabled()) out << action->text();
    return out;
}

// Matches the exact text and gives null when there is none. The callers trigger the result
// directly, so their texts must equal the menu's, unit included.
QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

class GaugeTest : public WindowTest {
protected:
    LivePanel* live() const { return widget<LivePanel>("live_panel"); }
    // One block of the sample definition: every channel NaN but those given.
    Sample definition_block(const std::map<std::string, double>& values) const {
        const OutputChannelDefinition channels = load_output_channels(SAMPLE_DEFINITION);
        // One slot per channel, in the definition's order; NaN stands for a value the block did
        // not bring.
        auto extra = std::make_shared<std::vector<double>>(channels.channels().size(), NAN);
        // index_of is dereferenced unchecked, so each name given must exist in the sample
        // definition.
        for (const auto& [name, value] : values) (*extra)[*channels.index_of(name)] = value;
        Sample s = reading(3000, 60, 14.2);
        s.extra = extra;
        return from_loaded_definition(s);
    }
};

TEST_F(GaugeTest, MenuOffersWhatTheSourceDeliversAndTheChoiceShows) {
    Sample s = reading(3000, 60, 14.2);
    receive(s);
    tick();
    // No speed from a line profile: the right gauge's note says so.
    const Tooltip* right_note = gauge("speed_gauge")->findChild<Tooltip*>();
    ASSERT_NE(right_note, nullptr);
    EXPECT_EQ(right_note->text(), NOT_DELIVERED_NOTE);
    // Gauge 1 is the right one and 0 the left. The test owns the returned menu and deletes it.
    std::unique_ptr<QMenu> menu(live()->gauge_menu(1));
    // A line profile sends no speed, pulse width or advance: those are not offered.
    EXPECT_EQ(texts(*menu), QStringList({"RPM (rpm)", "MAP (kPa)", "TPS (%)", "CLT (°C)",
                                         "AFR (AFR)", "Batería (V)"}));
    entry(*menu, "MAP (kPa)")->trigger();

    const RoundGauge* right = gauge("speed_gauge");
    EXPECT_EQ(live()->gauge_keys(), (std::vector<std::string>{"rpm", "map"}));
    EXPECT_EQ(right->dial().title, "MAP");
    EXPECT_EQ(right->dial().unit, "kPa");
    EXPECT_EQ(right->dial().maximum, channel_info(Channel::map).gauge_max);
    // No sample or tick came after the choice, so 60 must be taken from the one already received.
    EXPECT_DOUBLE_EQ(right->value(), 60.0);
    EXPECT_TRUE(right->has_value());
    // Read through the pointer fetched before the choice: the gauge has to update its note in
    // place, not replace it.
    EXPECT_EQ(right_note->text(), channel_info(Channel::map).note);

    // The card's own menu puts its channel on the other gauge; the tachometer face comes back
    // with rpm.
    std::unique_ptr<QMenu> card(live()->card_menu(Channel::afr));
    entry(*card, "Mostrar en el instrumento izquierdo")->trigger();
    EXPECT_EQ(gauge("tacho_gauge")->dial().title, "AFR");
    EXPECT_DOUBLE_EQ(gauge("tacho_gauge")->value(), 14.2);
    EXPECT_TRUE(live()->set_gauge_key(0, "rpm"));
    EXPECT_EQ(gauge("tacho_gauge")->dial().title, "TACÓMETRO");
    EXPECT_EQ(gauge("tacho_gauge")->dial().redline, 6500.0);
    // An unknown key is refused through the return value.
    EXPECT_FALSE(live()->set_gauge_key(0, "no_such_channel"));
}

TEST_F(GaugeTest, DefinitionChannelsTakeTheSuggestedScaleOrTheValuesSeen) {
    ASSERT_TRUE(window->load_definition_file(q(SAMPLE_DEFINITION)));
    std::unique_ptr<QMenu> menu(live()->gauge_menu(0));
    auto* more = menu->findChild<QMenu*>("gauge_definition_menu");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(texts(*more).contains("oilPressure (kPa)"));

    ASSERT_TRUE(live()->set_gauge_key(0, "oilPressure"));
    ASSERT_TRUE(live()->set_gauge_key(1, "loopsPerSecond"));
    receive(definition_block({{"oilPressure", 320.0}, {"loopsPerSecond", 1234.0}}));
    tick();
    const RoundGauge* left = gauge("tacho_gauge");
    EXPECT_EQ(left->dial().title, "PRESIÓN ACEITE");
    EXPECT_EQ(left->dial().maximum, 800.0);
    EXPECT_EQ(left->dial().redline, 700.0);
    EXPECT_DOUBLE_EQ(left->value(), 320.0);
    // No suggested gauge: the scale grows past the largest value seen.
    const RoundGauge* right = gauge("speed_gauge");
    // With 1234 as the largest value seen, the scale ends at 2000.
    EXPECT_EQ(right->dial().maximum, 2000.0);
    EXPECT_DOUBLE_EQ(right->value(), 1234.0);

    // A block without the value shows none rather than the last one.
    receive(definition_block({}));
    tick();
    EXPECT_FALSE(left->has_value());

    // A definition without those channels puts the gauges back to their first choice.
    TempDir dir;
    // This definition has a signature and no channels, so neither chosen key can be resolved any
    // more.
    write_file_bytes(dir.file("plain.ini"), "[MegaTune]\nsignature = plain\n");
    ASSERT_TRUE(window->load_definition_file(q(dir.file("plain.ini"))));
    EXPECT_EQ(live()->gauge_keys(), (std::vector<std::string>{"rpm", "speed"}));
}

TEST_F(GaugeTest, ChannelsTabPutsAChannelOnTheGraph) {
    ASSERT_TRUE(window->load_definition_file(q(SAMPLE_DEFINITION)));
    const OutputChannelDefinition channels = load_output_channels(SAMPLE_DEFINITION);
    auto* list = widget<ChannelListView>("channels_tab");
    // Answer 1 picks the second curve, AFR, and fuelPressure takes over its place between rpm and
    // map.
    dialogs->choose_answers.push_back(1);
    // The signal carries the channel's position in the definition; the separately loaded copy
    // gives the same index because it reads the same file.
    emit list->channel_chosen(int(*channels.index_of("fuelPressure")));
    EXPECT_EQ(live()->graph_keys(), (std::vector<std::string>{"rpm", "fuelPressure", "map"}));
    EXPECT_EQ(status(), "GRÁFICO · fuelPressure en lugar de AFR");
    // Cancelled: nothing changes.
    emit list->channel_chosen(int(*channels.index_of("oilPressure")));
    EXPECT_EQ(live()->graph_keys()[1], "fuelPressure");
}

TEST_F(GaugeTest, EditMenuUndoesTheTableEdit) {
    MapData map("M", 2, 2, {{1, 2}, {3, 4}});
    map_editor()->set_map(map);
    auto* table = widget<MapTableView>("map_table_view");
    // Selects the top left cell alone, so the edit turns its 1 into 9.
    table->select({0, 0, 0, 0});
    ASSERT_TRUE(table->set_selection_to(9));
    QMenu* edit = nullptr;
    for (QAction* action : window->menuBar()->actions())
        if (action->text() == "Editar") edit = action->menu();
    ASSERT_NE(edit, nullptr);
    // Undo and redo are reached below by position, first and second, so a reordered menu breaks
    // this test.
    EXPECT_EQ(edit->actions().size(), 5);
    edit->actions().first()->trigger();
    EXPECT_EQ(window->map_a().values[0][0], 1.0);
    edit->actions()[1]->trigger();
    EXPECT_EQ(window->map_a().values[0][0], 9.0);
}

TEST(GaugeSettings, ChoiceComesBackAndUnknownKeysArePassedOver) {
    TempDir dir;
    const auto file = dir.file("qz.ini");
    {
        // The inner block matters: QSettings writes pending changes when destroyed, so the file is
        // complete before the window opens it.
        QSettings settings(q(file), QSettings::IniFormat);
        settings.setValue("gauges/channels", QStringList({"oilPressure", "not a channel"}));
        // Without this stored path, oilPressure would not be a known channel at startup.
        settings.setValue("definition/path", q(SAMPLE_DEFINITION));
    }
    auto window =
        std::make_unique<MainWindow>(std::make_unique<FakeDialogs>(),
                                     std::make_unique<QSettings>(q(file), QSettings::IniFormat));
    auto* live = window->findChild<LivePanel*>("live_panel");
    // Each position is judged alone: the first key is kept, while the unknown second falls back to
    // that gauge's default, speed.
    EXPECT_EQ(live->gauge_keys(), (std::vector<std::string>{"oilPressure", "speed"}));
    live->set_gauge_key(1, "tps");
    // Ends the window and the settings object handed to it before the file is read again; live
    // dangles from here on.
    window.reset();
    QSettings settings(q(file), QSettings::IniFormat);
    EXPECT_EQ(settings.value("gauges/channels").toStringList(),
              QStringList({"oilPressure", "tps"}));
}

}  // namespace
}  // namespace qz::test
