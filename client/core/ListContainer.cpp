/*
 * Builds rows of labels and buttons from a layout and hands them to QML through a list model. A
 * press on a row runs the action bound to that position, and adding or clearing rows wraps the
 * change in the model's notifications so that views stay in step.
 */
#include "core/ListContainer.h"

ListRow::ListRow(const QVector<Kind> &layout, QObject *parent) : QObject(parent)
{
    for (Kind k : layout) {
        if (k == Kind::Button)
            m_children.append(new Button(this));
        else
            m_children.append(new TextLabel(this));
    }
}

void ListRow::onPressed(int i, std::function<void()> fn) { m_actions.insert(i, std::move(fn)); }

void ListRow::press(int i)
{
    Button *b = button(i);
    // A position that holds no button skips this check and goes on to the lookup.
    if (b && !b->interactable())
        return;
    auto it = m_actions.find(i);
    if (it != m_actions.end() && *it)
        (*it)();
}

QVariant ListContainer::data(const QModelIndex &index, int role) const
{
    if (role != Qt::UserRole || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    return QVariant::fromValue<QObject *>(m_rows.at(index.row()));
}

ListRow *ListContainer::addRow(const QVector<ListRow::Kind> &layout)
{
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    auto *r = new ListRow(layout, this);
    m_rows.append(r);
    endInsertRows();
    emit countChanged();
    return r;
}

void ListContainer::clear()
{
    if (m_rows.isEmpty())
        return;
    // Snapshot first, so that the removals do not disturb the walk.
    const QVector<ListRow *> snapshot = m_rows;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    // Deleted only after the reset has ended, when data() no longer finds a row to hand out.
    qDeleteAll(snapshot);
    emit countChanged();
}
