#pragma once
#include <QAbstractTableModel>
#include <QStringList>

namespace results
{

// The contents of the results grid `sg`, served to the view as a table model. Grid coordinates
// follow the string grid the window shows: row 0 is the fixed header row, column 0 the fixed
// empty column, column 1 the prize class and column 2 the winner. Model row i is grid row i + 1;
// grid row 0 is the model's horizontal header.
class ResultGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 3;

    explicit ResultGrid(QObject *parent = nullptr);

    // Rows including the header row, as the string grid counts them.
    int gridRowCount() const { return int(m_classes.size()) + 1; }
    // Text of a grid cell; empty outside the grid.
    QString cell(int col, int row) const;

    // Empties columns 1 and 2 of every row and sets the two header texts; the row count stays.
    void clearCells(const QString &classHeader, const QString &winnerHeader);
    // Sets the winner rows (grid rows 1...). Existing rows are updated in place and the rest
    // inserted or removed in one step, so column widths the user set survive a change of run.
    void setRows(QStringList classes, QStringList winners);
    // Marks grid rows (1...) whose winner was voided: shown struck through.
    void setVoidedRows(QList<bool> voided);
    bool isVoidedRow(int row) const { return row >= 1 && row - 1 < m_voided.size() && m_voided[row - 1]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString m_header[kColumns];
    QStringList m_classes;
    QStringList m_winners;
    QList<bool> m_voided;
};

} // namespace results
