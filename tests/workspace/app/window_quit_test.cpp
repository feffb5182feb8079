// No edit is lost when the window closes: each kind of pending edit (a tune, map A, a dashboard)
// is asked about with "Guardar / Descartar / Cancelar"; "Cancelar" keeps the window and every
// edit; with nothing pending the window closes at once.
#include <QAction>

#include <filesystem>
#include <functional>

#include "maps/tune/tune_model.h"
#include "support/temp_dir.h"
#include "widgets/map_table_view.h"
#include "workspace/common/window_fixture.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/tune/tune_tab.h"

namespace qz {
namespace {

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR);

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class QuitTest : public test::WindowTest {
protected:
    QAction* action(const QString& text) const {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == text) return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    TuneTab* tune_tab() const { return widget<TuneTab>("tune_tab"); }
    DashboardsTab* dashboards() const { return widget<DashboardsTab>("dashboards_tab"); }

    void open_tune() {
        std::filesystem::copy_file(DATA / "tunes" / "whole_tune.msq", tune_file);
        ASSERT_TRUE(window->load_definition_file(q(DATA / "definitions" / "tune_little.ini")));
        dialogs->open_answers.push_back(q(tune_file));
        action("Abrir tune…")->trigger();
        ASSERT_NE(tune_tab()->tune(), nullptr);
    }
    void edit_tune() { tune_tab()->tune()->set_number("veTable", 5, 48); }
    void edit_map() {
        dialogs->open_answers.push_back(q(DATA / "tunes" / "base_tune.msq"));
        dialogs->choose_answers.push_back(0);
        window->findChild<MapEditorTab*>()->open_map();
        auto* table = widget<MapTableView>("map_table_view");
        table->select({0, 0, 0, 0});
        ASSERT_TRUE(table->add_to_selection(1));
    }
    void edit_dashboard() {
        dashboards()->set_edit_mode(true);
        ASSERT_TRUE(dashboards()->add_widget(WidgetKind::digital));
    }
    // "Salir", as the user chooses it; whether the window went.
    bool quit() {
        window->show();
        dialogs->unsaved_questions.clear();
        action("Salir")->trigger();
        return !window->isVisible();
    }

    test::TempDir dir;
    std::filesystem::path tune_file = dir.file("motor.msq");
};

TEST_F(QuitTest, NothingPendingEndsAtOnce) {
    open_tune();
    EXPECT_TRUE(quit());
    EXPECT_TRUE(dialogs->unsaved_questions.empty());
}

// Each pending edit: "Cancelar" keeps the window and the edit, "Descartar" lets it go.
TEST_F(QuitTest, EachPendingEditIsAskedAboutAndCancelKeepsIt) {
    const struct {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> pending;
        const char* question;
    } cases[] = {
        {"tune",
         [this] {
             open_tune();
             edit_tune();
         },
         [this] { return tune_tab()->tune()->modified(); }, "El tune «motor.msq»"},
        {"map", [this] { edit_map(); },
         [this] { return window->findChild<MapEditorTab*>()->modified(); }, "mapa A"},
        {"dashboard", [this] { edit_dashboard(); },
         [this] { return !dashboards()->undo_stack()->isClean(); }, "El tablero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each kind.
        TearDown();
        SetUp();
        std::filesystem::remove(tune_file);
        c.edit();
        dialogs->unsaved_answers.push_back(UnsavedAnswer::cancel);
        EXPECT_FALSE(quit());
        ASSERT_EQ(dialogs->unsaved_questions.size(), 1u);
        EXPECT_TRUE(dialogs->unsaved_questions[0].contains(c.question))
            << dialogs->unsaved_questions[0].toStdString();
        EXPECT_TRUE(c.pending());
        dialogs->unsaved_answers.push_back(UnsavedAnswer::discard);
        EXPECT_TRUE(quit());
    }
}

// "Guardar" writes the tune over its file and then the window goes; the restore point keeps the
// file as it was.
TEST_F(QuitTest, SavingTheTuneThenQuitting) {
    open_tune();
    edit_tune();
    dialogs->unsaved_answers.push_back(UnsavedAnswer::save);
    dialogs->text_answers.push_back("más avance");
    EXPECT_TRUE(quit());
    EXPECT_EQ(TuneModel::read_file(tune_file).find("veTable")->numbers[5], 48);
}

// Opening another tune over a pending edit asks first; "Cancelar" keeps the tune as edited.
TEST_F(QuitTest, OpeningAnotherTuneAsksFirst) {
    open_tune();
    edit_tune();
    for (const UnsavedAnswer answer : {UnsavedAnswer::cancel, UnsavedAnswer::discard}) {
        dialogs->unsaved_questions.clear();
        dialogs->unsaved_answers.push_back(answer);
        dialogs->open_answers.push_back(q(tune_file));
        action("Abrir tune…")->trigger();
        EXPECT_EQ(dialogs->unsaved_questions.size(), 1u);
        EXPECT_EQ(tune_tab()->tune()->find("veTable")->numbers[5],
                  answer == UnsavedAnswer::cancel ? 48 : 45);
    }
    EXPECT_FALSE(tune_tab()->tune()->modified());
}

}  // namespace
}  // namespace qz
