#pragma once
// The manual tab: a heading and the fixed, read-only manual text.

#include <QWidget>

namespace qz {

class ManualTab : public QWidget {
    Q_OBJECT
public:
    explicit ManualTab(QWidget* parent = nullptr);
};

}  // namespace qz
