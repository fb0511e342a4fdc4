#pragma once
// What the files of TDataSet share: not part of the data set's interface.
#include "platform/dataset/dataset.h"
#include "platform/dataset/filter_expression.h"

namespace dataset_internal {

// Calculated fields' ids in filter expressions start here; data fields use their column.
inline constexpr int kCalcIdBase = 1 << 20;

inline bool isEditState(TDataSetState s)
{
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// Raises the state back when a scope ends (calculations).
template <typename F>
struct Finally
{
    F f;
    ~Finally() { f(); }
};
template <typename F> Finally(F) -> Finally<F>;

} // namespace dataset_internal

// A row of the store as the filter evaluator reads it.
struct TDataSet::RowReader : TFilterExpression::Record
{
    TDataSet* ds = nullptr;
    const TRecordStore* st = nullptr;
    TRowId row = kNoRow;

    const QVariant& calc(int id) const { return ds->ctxCalcValue(row, id - dataset_internal::kCalcIdBase); }
    bool isNull(int id) const override
    {
        return id >= dataset_internal::kCalcIdBase ? !calc(id).isValid() : st->isNull(row, id);
    }
    qint64 intValue(int id) const override
    {
        return id >= dataset_internal::kCalcIdBase ? calc(id).toLongLong() : st->intValue(row, id);
    }
    double floatValue(int id) const override
    {
        return id >= dataset_internal::kCalcIdBase ? calc(id).toDouble() : st->floatValue(row, id);
    }
    QStringView stringValue(int id) const override
    {
        if (id < dataset_internal::kCalcIdBase)
            return st->stringValue(row, id);
        const QVariant& v = calc(id);
        if (v.typeId() == QMetaType::QString)
            return *static_cast<const QString*>(v.constData());
        return {};
    }
    QVariant value(int id) const override
    {
        return id >= dataset_internal::kCalcIdBase ? calc(id) : st->canonicalValue(row, id);
    }
};
