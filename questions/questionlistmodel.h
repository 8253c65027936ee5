#pragma once

#include "questions/questiontable.h"

#include <QAbstractListModel>

// The question list of a bank, one line per table row as questionListEntry() writes it.
// Lines are made when the list asks for them, so a bank of a million rows costs no list
// of a million strings; the model keeps its own copy of the table (which shares the
// show's), so it shows the bank it was given until it is given another or cleared.
class QuestionListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setTable(const QuestionTable &table);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QuestionTable m_table;
    QString m_pattern; // the line's translated pattern, looked up once per bank
};
