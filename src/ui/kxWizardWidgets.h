// The wizard's own widgets: the file list with an ellipsis button in every cell, the looping animation of a
// running conversion and the picture of the left panel.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

class QTimer;

namespace kx {

/// The wizard's colours: the right-hand area's warm ground and the titles' maroon.
inline const QColor kWarmColour(255, 238, 221);
inline const QColor kMaroon(128, 0, 0);

/// A one-column list of file paths, edited in place; each cell shows an ellipsis button.
class FileList final : public QTableWidget {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent);

protected:
    // Files dropped from a file manager join the list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    /// The focused row; the first row when no row has the focus, -1 for an empty list.
    int FocusedRow() const;
    QString RowText(int row) const;
    void SetRowText(int row, const QString& text);
    void AppendRow(const QString& text);
    /// The first file into the row (a new one for -1), each other file into a row of its own below the last.
    void PlaceFiles(int row, const QStringList& files);

signals:
    /// The ellipsis button of the row's cell was pressed.
    void ButtonClicked(int row);
};

/// Paints the ellipsis button at the right end of a cell and reports a press on it.
class EllipsisDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void ButtonClicked(int row);
};

/// A 64 by 64 looping animation of 20 frames: turning arrows, as files carried from one server to another.
class Animation final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFrames = 20;

    explicit Animation(QWidget* parent);
    void SetActive(bool active);
    bool Active() const;
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

/// The picture of the wizard's left panel.
QPixmap WizardPicture(QSize size);
/// The program's icon, as the desktop entry's picture shows it.
QIcon ProgramIcon();

}  // namespace kx
