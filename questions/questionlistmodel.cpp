#include "questions/questionlistmodel.h"

void QuestionListModel::setTable(const QuestionTable &table)
{
    beginResetModel();
    m_table = table;
    m_pattern = questionListEntryPattern();
    endResetModel();
}

void QuestionListModel::clear()
{
    setTable({});
}

int QuestionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

QVariant QuestionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return questionListEntry(m_pattern, m_table, index.row());
}
