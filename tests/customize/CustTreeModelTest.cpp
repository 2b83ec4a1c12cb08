// The tree model: keys, indexes in adding order, sibling moves, and the
// model contract the view relies on.
#include "customize/CustTreeModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using kvcust::CustTreeModel;
using Relation = CustTreeModel::Relation;

namespace {

TEST(CustTreeModel, KeysIndexesAndPlacesFollowTheNodeCollection) {
    CustTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto *qm = model.Add(nullptr, Relation::Last, QStringLiteral("QM"), QStringLiteral("Menu Buttons"));
    auto *b1 = model.Add(qm, Relation::Last, QStringLiteral("B1"), QStringLiteral("one"));
    auto *b2 = model.Add(qm, Relation::Last, QStringLiteral("B2"), QStringLiteral("two"));
    auto *m1 = model.Add(b1, Relation::Last, QStringLiteral("M1"), QStringLiteral("item"));
    auto *b3 = model.Add(b2, Relation::Previous, QStringLiteral("B3"), QStringLiteral("before two"));
    auto *b4 = model.Add(b1, Relation::Next, QStringLiteral("B4"), QStringLiteral("after one"));

    EXPECT_EQ(model.Find(QStringLiteral("b3")), b3) << "keys ignore case";
    EXPECT_EQ(model.Add(qm, Relation::Last, QStringLiteral("b1"), {}), nullptr) << "a used key is refused";
    QStringList order;
    for (const auto &child : qm->Children)
        order << child->Key;
    EXPECT_EQ(order, (QStringList{"B1", "B4", "B3", "B2"}));
    // Indexes count in adding order, not in tree order.
    EXPECT_EQ(model.IndexOf(m1), 4);
    EXPECT_EQ(model.IndexOf(b3), 5);
    EXPECT_EQ(CustTreeModel::PreviousSibling(b3), b4);
    EXPECT_EQ(CustTreeModel::NextSibling(b3), b2);
    EXPECT_EQ(CustTreeModel::FirstSibling(b2), b1);
    EXPECT_EQ(CustTreeModel::LastSibling(b1), b2);

    // Removing a node with its children shifts the later indexes down.
    model.Remove(b1);
    EXPECT_EQ(model.Find(QStringLiteral("M1")), nullptr);
    EXPECT_EQ(model.Count(), 4);
    EXPECT_EQ(model.IndexOf(b3), 3);
    EXPECT_EQ(model.At(3), b3);
    EXPECT_EQ(model.At(5), nullptr);
    EXPECT_EQ(model.rowCount(model.indexFor(qm)), 3);
    EXPECT_EQ(model.data(model.indexFor(b4)).toString(), QStringLiteral("after one"));
}

TEST(CustTreeModel, EditingTextInPlaceCanBeRefused) {
    CustTreeModel model;
    auto *node = model.Add(nullptr, Relation::Last, QStringLiteral("M1"), QStringLiteral("old"));
    model.afterLabelEdit = [](CustTreeModel::Node *, const QString &text) {
        return text != QStringLiteral("no");
    };
    EXPECT_FALSE(model.setData(model.indexFor(node), QStringLiteral("no")));
    EXPECT_EQ(node->Text, QStringLiteral("old"));
    EXPECT_TRUE(model.setData(model.indexFor(node), QStringLiteral("yes")));
    EXPECT_EQ(node->Text, QStringLiteral("yes"));
}

} // namespace
