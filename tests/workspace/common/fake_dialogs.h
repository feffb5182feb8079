#pragma once
// Answers the window's questions from a script and records what was shown.

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "workspace/common/dialogs.h"

namespace qz::test {

struct ShownBox {
    QString kind;  // "error" or "info"
    QString title;
    QString text;
};

class FakeDialogs : public Dialogs {
public:
    // Each queue answers one question; an empty queue answers "cancel".
    std::deque<std::optional<QString>> open_answers;
    std::deque<std::optional<QString>> save_answers;
    std::deque<std::optional<int>> choose_answers;
    // Each question about unsaved edits takes one; an empty queue answers "cancel".
    std::deque<UnsavedAnswer> unsaved_answers;
    std::deque<std::optional<QString>> folder_answers;
    // Each typed line takes one; an empty queue answers "cancel".
    std::deque<std::optional<QString>> text_answers;
    std::vector<QString> text_questions;
    // Each form takes one; an empty queue answers "cancel". Each form asked is kept with the
    // labels and the texts it offered.
    std::deque<std::optional<QStringList>> fields_answers;
    struct AskedFields {
        QString title;
        QStringList labels;
        QStringList values;
    };
    std::vector<AskedFields> fields_questions;
    // Each warning with a go-ahead button takes one; an empty queue answers "Cancelar".
    std::deque<bool> confirm_answers;
    std::vector<QString> confirm_questions;
    std::vector<QString> unsaved_questions;

    std::vector<ShownBox> boxes;
    std::vector<std::vector<FileType>> open_types;
    std::vector<std::pair<QString, std::vector<FileType>>> save_requests;
    std::vector<QStringList> choices;
    std::vector<QString> proposed_names;
    std::vector<int> choice_selected;        // the item each question preselected
    std::vector<QStringList> choice_groups;  // the headings of grouped questions, else empty

    std::optional<QString> open_file(const std::vector<FileType>& types) override {
        open_types.push_back(types);
        return next(open_answers);
    }
    std::optional<QString> save_file(const QString& default_suffix,
                                     const std::vector<FileType>& types) override {
        save_requests.emplace_back(default_suffix, types);
        if (const auto answer = next(save_answers))
            return with_default_suffix(*answer, default_suffix);
        return std::nullopt;
    }
    void propose_name(const QString& name) override { proposed_names.push_back(name); }
    void show_error(const QString& title, const QString& text) override {
        boxes.push_back({"error", title, text});
    }
    void show_info(const QString& title, const QString& text) override {
        boxes.push_back({"info", title, text});
    }
    std::optional<int> choose(const QString&, const QStringList& items, int selected) override {
        choices.push_back(items);
        choice_selected.push_back(selected);
        choice_groups.emplace_back();
        return next(choose_answers);
    }
    std::optional<int> choose_grouped(const QString& title, const QStringList& items,
                                      const QStringList& groups, int selected) override {
        const std::optional<int> answer = choose(title, items, selected);
        choice_groups.back() = groups;
        return answer;
    }

    UnsavedAnswer ask_unsaved(const QString& text) override {
        unsaved_questions.push_back(text);
        if (unsaved_answers.empty()) return UnsavedAnswer::cancel;
        const UnsavedAnswer answer = unsaved_answers.front();
        unsaved_answers.pop_front();
        return answer;
    }

    std::optional<QString> choose_folder(const QString&) override { return next(folder_answers); }
    std::optional<QString> ask_text(const QString& title, const QString&) override {
        text_questions.push_back(title);
        return next(text_answers);
    }
    bool confirm(const QString&, const QString& text, const QString& go_ahead) override {
        confirm_questions.push_back(go_ahead + " · " + text);
        if (confirm_answers.empty()) return false;
        const bool answer = confirm_answers.front();
        confirm_answers.pop_front();
        return answer;
    }

    std::optional<QStringList> ask_fields(const QString& title, const QStringList& labels,
                                          const QStringList& values) override {
        fields_questions.push_back({title, labels, values});
        return next(fields_answers);
    }

private:
    // The answer leaves the queue as a plain T: copying the whole std::optional<QString> makes
    // GCC 12 warn, wrongly, that it may be uninitialized.
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>>& queue) {
        if (queue.empty() || !queue.front()) {
            if (!queue.empty()) queue.pop_front();
            return std::nullopt;
        }
        T answer = std::move(*queue.front());
        queue.pop_front();
        return answer;
    }
};

}  // namespace qz::test
