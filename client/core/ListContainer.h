#pragma once
// A list container (the history's ticket and result lists): rows made from a row template,
// each row a set of children addressed by position (text labels and buttons). The QML
// ListView shows it as a model. MyExtension::ClearChildren empties it at once.
#include "core/Fields.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

class ListRow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a row of a list")
    Q_PROPERTY(int childCount READ childCount CONSTANT)
public:
    enum class Kind { Text, Button };
    // template: the kind of each child, in order.
    ListRow(const QVector<Kind> &layout, QObject *parent = nullptr);
    int childCount() const { return m_children.size(); }
    Q_INVOKABLE QObject *child(int i) const { return (i >= 0 && i < m_children.size()) ? m_children.at(i) : nullptr; }
    TextLabel *label(int i) const { return qobject_cast<TextLabel *>(child(i)); }
    Button *button(int i) const { return qobject_cast<Button *>(child(i)); }
    // Bound by the controller: what pressing the button at position i does.
    void onPressed(int i, std::function<void()> fn);
    Q_INVOKABLE void press(int i);
private:
    QVector<QObject *> m_children;
    QHash<int, std::function<void()>> m_actions;
};

class ListContainer : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ListContainer(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "row"}}; }

    int count() const { return m_rows.size(); }
    ListRow *row(int i) const { return m_rows.value(i); }
    ListRow *addRow(const QVector<ListRow::Kind> &layout); // a copy of the row template
    void clear();
signals:
    void countChanged();
private:
    QVector<ListRow *> m_rows;
};

class MyExtension
{
public:
    // Destroys every row of the container at once, not at the end of the frame.
    static void ClearChildren(ListContainer *t) { if (t) t->clear(); }
};
