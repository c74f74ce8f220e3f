#include "ui/kxWizardWidgets.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <numbers>

namespace kx {

namespace {

constexpr int kButtonWidth = 22;
constexpr int kFrameMilliseconds = 60;

QRect ButtonRect(const QRect& cell) {
    return QRect(cell.right() - kButtonWidth + 1, cell.top(), kButtonWidth, cell.height());
}

// Two arcs chasing each other around the centre, turned by the angle: the mark of the program.
void PaintTurningArrows(QPainter& painter, const QRectF& box, double angle, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.rotate(angle);
    const double radius = box.width() * 0.36;
    QPen pen(colour, box.width() * 0.11, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
    for (int half = 0; half < 2; ++half) {
        const int start = half * 180 * 16;
        painter.drawArc(circle, start + 20 * 16, 120 * 16);
        // The arrow head at the arc's end.
        const double end = (half * 180 + 140) * std::numbers::pi / 180;
        const QPointF tip(radius * std::cos(end), -radius * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end));
        const QPointF out(std::cos(end), -std::sin(end));
        const double size = box.width() * 0.12;
        QPainterPath head;
        head.moveTo(tip + along * size);
        head.lineTo(tip + out * size);
        head.lineTo(tip - out * size);
        head.closeSubpath();
        painter.fillPath(head, colour);
    }
    painter.restore();
}

}  // namespace

FileList::FileList(QWidget* parent) : QTableWidget(0, 1, parent) {
    auto* delegate = new EllipsisDelegate(this);
    setItemDelegateForColumn(0, delegate);
    connect(delegate, &EllipsisDelegate::ButtonClicked, this, &FileList::ButtonClicked);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setShowGrid(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    verticalHeader()->setDefaultSectionSize(22);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

int FileList::FocusedRow() const {
    if (rowCount() == 0) return -1;
    return currentRow() >= 0 ? currentRow() : 0;
}

QString FileList::RowText(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell != nullptr ? cell->text() : QString();
}

void FileList::SetRowText(int row, const QString& text) {
    if (item(row, 0) == nullptr) setItem(row, 0, new QTableWidgetItem);
    item(row, 0)->setText(text);
}

void FileList::AppendRow(const QString& text) {
    insertRow(rowCount());
    SetRowText(rowCount() - 1, text);
}

void FileList::PlaceFiles(int row, const QStringList& files) {
    if (files.isEmpty()) return;
    if (row < 0 || row >= rowCount()) {
        AppendRow(QString());
        row = rowCount() - 1;
    }
    // An open cell editor would keep its own text over the new one.
    closePersistentEditor(item(row, 0));
    SetRowText(row, files.front());
    for (qsizetype i = 1; i < files.size(); ++i) AppendRow(files[i]);
    setCurrentCell(row, 0);
}

namespace {

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    return files;
}

}  // namespace

void FileList::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty()) return QTableWidget::dragEnterEvent(event);
    event->acceptProposedAction();
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty()) return QTableWidget::dragMoveEvent(event);
    event->acceptProposedAction();
}

void FileList::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) return QTableWidget::dropEvent(event);
    // An empty last row, as Add leaves it, takes the first file.
    const int last = rowCount() - 1;
    PlaceFiles(last >= 0 && RowText(last).trimmed().isEmpty() ? last : -1, files);
    event->acceptProposedAction();
}

void EllipsisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    text.rect.setRight(option.rect.right() - kButtonWidth);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

bool EllipsisDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease &&
        ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit ButtonClicked(index.row());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void EllipsisDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    // The button stays reachable beside the open editor.
    editor->setGeometry(option.rect.adjusted(0, 0, -kButtonWidth, 0));
}

Animation::Animation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(64, 64);
    timer_->setInterval(kFrameMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void Animation::SetActive(bool active) {
    if (active) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

bool Animation::Active() const { return timer_->isActive(); }

void Animation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kWarmColour);
    PaintTurningArrows(painter, QRectF(rect()), frame_ * 360.0 / kFrames, kMaroon);
}

QPixmap WizardPicture(QSize size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, kMaroon);
    gradient.setColorAt(1, QColor(60, 0, 0));
    painter.fillRect(picture.rect(), gradient);
    const int side = size.width() * 3 / 4;
    const QRectF mark((size.width() - side) / 2.0, size.height() / 6.0, side, side);
    PaintTurningArrows(painter, mark, 0, kWarmColour);
    painter.setPen(kWarmColour);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.drawText(QRectF(0, mark.bottom() + 12, size.width(), 24), Qt::AlignHCenter,
                     QStringLiteral("Morvane"));
    return picture;
}

QIcon ProgramIcon() {
    QPixmap icon(64, 64);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kMaroon);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    PaintTurningArrows(painter, QRectF(6, 6, 52, 52), 0, kWarmColour);
    return QIcon(icon);
}

}  // namespace kx
