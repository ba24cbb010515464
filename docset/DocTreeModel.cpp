/*
 * Builds and serves the one-column Qt item tree of a document set: a root node whose children are
 * single forms or groups of same-named borrower forms, page nodes below multi-page forms, and
 * attachment nodes beside the root at the top level. Build lays out the whole tree from the set's
 * form list, while MoveForm, AddAttachment and RenameAttachment change the tree, the set's form
 * order or a form, and send the matching Qt begin/end or dataChanged signals. Nodes own their
 * children through unique_ptr and point back to their parent, so an index's internal pointer is
 * the node itself and rows are found by searching sibling lists. Next, Prev and Last walk the same
 * nodes in pre-order whatever a view has expanded.
 */
#include "docset/DocTreeModel.h"

#include "platform/Files.h"

#include <QBrush>
#include <QColor>
#include <QFont>

// Only ASCII a-z are raised, by subtracting 32 from the code unit. Example: "MARY ANN o'NEIL"
// gives "Mary Ann O'neil", since the letter after the apostrophe does not follow a blank.
QString TitleCase(const QString& text) {
    QString s = text.toLower();
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'a' && c <= u'z' && (i == 0 || s[i - 1] == u' '))
            s[i] = QChar(c.unicode() - 32);
    }
    return s;
}

// The plan part appears for a reordered set even when the plan code is empty, giving "Plan:
// (reordered)"; otherwise it appears only when a plan code exists.
QString RootText(const TDocSet& set) {
    QString text = "WS # " + set.fworksheetNumber;
    if (set.fReordered)
        text += "   Plan: " + set.fPlanCode + " (reordered)";
    else if (!set.fPlanCode.isEmpty())
        text += "   Plan: " + set.fPlanCode;
    return text;
}

// Forms of unknown data format count as attachments, so Build and MoveForm treat them like
// attached files.
bool IsAttachmentForm(const TDocSetForm* form) {
    return form->fDataFormat == fmtUnknown || form->fDataFormat == fmtAttachment;
}

// ---------------------------------------------------------------- nodes

bool TTreeNode::IsFormNode() const {
    // Under a parent, only the root's children are form nodes (single forms and borrower groups);
    // borrower and page nodes are not. At the top level the root is excluded, and so is any node
    // with children.
    if (parent)
        return parent->IsRoot();
    return !IsRoot() && children.empty();
}

int TTreeNode::Image() const {
    const TDocSetForm* form = info.fForm;
    switch (info.fNodeType) {
    case ntRoot:
        return TreeImage::Root;
    case ntMultipleBorrower:
        return TreeImage::Group;
    case ntAttachment:
        return TreeImage::Attachment;
    // A page node shows Annotated only when its 1-based page index is in range and that page has
    // annotations.
    case ntPage:
        return info.fPageIndex >= 1 && info.fPageIndex <= form->NumberofPages() &&
                       form->Page(info.fPageIndex - 1)->HasAnnotations()
                   ? TreeImage::Annotated
                   : TreeImage::SinglePage;
    default:
        break;
    }
    // Example: a three-page form that can be annotated gives MultiPage + CanAnnotate = 3 + 12 =
    // 15, while a one-page form with annotations gives Annotated whatever fCanAnnotate says.
    const bool onePage = form->NumberofPages() <= 1;
    if (onePage && form->HasAnnotations())
        return TreeImage::Annotated;
    return (onePage ? TreeImage::SinglePage : TreeImage::MultiPage) + (form->fCanAnnotate ? TreeImage::CanAnnotate : 0);
}

// Linear search of the parent's children by address; top-level nodes answer -1, so MoveForm and
// SiblingForm use IndexOf(...).row() for them.
int TTreeNode::Row() const {
    if (!parent)
        return -1; // the model answers for top-level nodes
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return -1;
}

// Walks up the parent chain from node, so a node holds itself and all its descendants; MoveForm
// uses this to refuse a drop onto something below the dragged node.
bool TTreeNode::Holds(const TTreeNode* node) const {
    for (const TTreeNode* n = node; n; n = n->parent)
        if (n == this)
            return true;
    return false;
}

// A group stands for each borrower child's form in child order, not its own fForm (the first
// borrower's); the root, having no form, gives an empty list.
std::vector<TDocSetForm*> TTreeNode::Forms() const {
    if (info.fNodeType == ntMultipleBorrower) {
        std::vector<TDocSetForm*> forms;
        for (const auto& child : children)
            forms.push_back(child->info.fForm);
        return forms;
    }
    if (info.fForm)
        return {info.fForm};
    return {};
}

namespace {

// The title starts equal to the display text; RenameAttachment keeps the two in step.
std::unique_ptr<TTreeNode> MakeNode(const QString& text, TDocSetForm* form, int pageIndex, bool multiple,
                                    TNodeType type) {
    auto node = std::make_unique<TTreeNode>();
    node->text = text;
    node->info.fForm = form;
    node->info.fPageIndex = pageIndex;
    node->info.fMultipleBorrower = multiple;
    node->info.fNodeType = type;
    node->info.fTitle = text;
    return node;
}

// The back pointer is set before ownership moves to the parent; Row, Holds and Siblings rely on
// it.
void Adopt(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
    child->parent = &parent;
    parent.children.push_back(std::move(child));
}

// A form or borrower node, with a node per page when the form has more than one.
std::unique_ptr<TTreeNode> FormNode(TDocSetForm* form, bool multipleBorrower, const QString& text) {
    // A form with zero or one page counts as one page: index 1 and no children. A multi-page
    // form's node gets index -1 and children "Page 1".."Page N" with indexes 1..N. Under a group
    // the node is ntSingleBorrower whatever its page count.
    const bool onePage = form->NumberofPages() <= 1;
    const TNodeType type = multipleBorrower ? ntSingleBorrower : (onePage ? ntSinglePageForm : ntMultiPageForm);
    auto node = MakeNode(text, form, onePage ? 1 : -1, multipleBorrower, type);
    if (!onePage)
        for (int p = 1; p <= form->NumberofPages(); ++p)
            Adopt(*node, MakeNode("Page " + QString::number(p), form, p, multipleBorrower, ntPage));
    return node;
}

std::unique_ptr<TTreeNode> AttachmentNode(TDocSetForm* form) {
    // An attachment without description takes the file-name part of its first page's stamp name,
    // written into the form itself, so the set keeps it. Page index 0 stands for the whole
    // attachment.
    if (form->fDescription.isEmpty() && form->NumberofPages() > 0 && form->Page(0)->fstamp)
        form->fDescription = FileNamePart(form->Page(0)->fstamp->fname);
    return MakeNode(form->fDescription, form, 0, false, ntAttachment);
}

// Compares with the first form of a run, not the previous one, so a run stops at the first form
// whose name differs, at an FO form or at an attachment.
bool GroupsWith(const TDocSetForm* form, const TDocSetForm* next) {
    return next->fName == form->fName && next->fDataFormat != fmtFO && !IsAttachmentForm(next);
}

} // namespace

// ---------------------------------------------------------------- model

TDocTreeModel::TDocTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
TDocTreeModel::~TDocTreeModel() = default;

// The layout happens between beginResetModel and endResetModel, so views drop every earlier index.
// Attachments are gathered aside and appended after the root, so the top level is the root
// followed by attachments in set order; FO forms get no node.
void TDocTreeModel::Build(TDocSet* set) {
    beginResetModel();
    fTop.clear();
    fSet = set;
    if (set) {
        auto root = MakeNode(RootText(*set), nullptr, -1, false, ntRoot);
        std::vector<std::unique_ptr<TTreeNode>> attachments;
        const int count = set->fForms.Count();
        for (int i = 0; i < count; ++i) {
            TDocSetForm* form = set->Form(i);
            // Each form is made the set's current form before its node is built; after the loop
            // the last form handled stays current.
            set->fCurrentForm = form;
            if (IsAttachmentForm(form)) {
                attachments.push_back(AttachmentNode(form));
                continue;
            }
            if (form->fDataFormat == fmtFO)
                continue;
            // A form that is last, or whose next form does not group with it, becomes a plain node
            // under the root.
            if (i + 1 >= count || !GroupsWith(form, set->Form(i + 1))) {
                Adopt(*root, FormNode(form, false, TitleCase(form->fDescription)));
                continue;
            }
            // Example: forms A, A, A, B: at i 0 the group takes j 0, 1 and 2 and stops at B; i
            // becomes 2 and the loop's increment moves on to B. The group node's own fForm is the
            // first borrower's form.
            auto group = MakeNode(TitleCase(form->fDescription), form, -1, true, ntMultipleBorrower);
            int j = i;
            for (; j < count && (j == i || GroupsWith(form, set->Form(j))); ++j) {
                set->fCurrentForm = set->Form(j);
                Adopt(*group, FormNode(set->Form(j), true, TitleCase(set->Form(j)->fBorrowerName)));
            }
            Adopt(*root, std::move(group));
            i = j - 1;
        }
        fTop.push_back(std::move(root));
        for (auto& a : attachments)
            fTop.push_back(std::move(a));
    }
    endResetModel();
}

// Top-level nodes have no parent, so their siblings are the model's fTop list.
const std::vector<std::unique_ptr<TTreeNode>>& TDocTreeModel::Siblings(const TTreeNode* node) const {
    return node->parent ? node->parent->children : fTop;
}

// Pre-order: the first child if any, otherwise climb until a node has a following sibling and
// return that; past the last node of the last top-level item the climb ends with nullptr.
TTreeNode* TDocTreeModel::Next(const TTreeNode* node) const {
    if (!node)
        return nullptr;
    if (!node->children.empty())
        return node->children.front().get();
    for (const TTreeNode* n = node; n; n = n->parent) {
        const auto& siblings = Siblings(n);
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == n)
                return siblings[i + 1].get();
    }
    return nullptr;
}

// Mirror of Next: the previous sibling's deepest last descendant, else the parent; the first
// top-level node has neither and gives nullptr.
TTreeNode* TDocTreeModel::Prev(const TTreeNode* node) const {
    if (!node)
        return nullptr;
    const auto& siblings = Siblings(node);
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == node) {
            TTreeNode* prev = siblings[i - 1].get();
            while (!prev->children.empty())
                prev = prev->children.back().get();
            return prev;
        }
    return node->parent;
}

TTreeNode* TDocTreeModel::Last() const {
    if (fTop.empty())
        return nullptr;
    TTreeNode* node = fTop.back().get();
    while (!node->children.empty())
        node = node->children.back().get();
    return node;
}

// Searches in pre-order from the root through the attachments. A group node carries its first
// borrower's form and precedes its children, so a grouped name finds the group; page nodes follow
// their form node, so they are never the first hit.
TTreeNode* TDocTreeModel::FindForm(const QString& name) const {
    for (TTreeNode* n = Root(); n; n = Next(n))
        if (n->info.fForm && n->info.fForm->fName.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return nullptr;
}

// nullptr gives the invalid index, which is how index(), parent() and MoveForm express the top
// level.
QModelIndex TDocTreeModel::IndexOf(const TTreeNode* node) const {
    if (!node)
        return {};
    const auto& siblings = Siblings(node);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return createIndex(int(i), 0, const_cast<TTreeNode*>(node));
    return {};
}

// Indexes of other models are refused, so a foreign internal pointer is never cast to a node.
TTreeNode* TDocTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

// Only form nodes with forms qualify, and both must be of one kind (attachments or root children),
// so dragged and target always share a sibling list.
bool TDocTreeModel::MoveForm(TTreeNode* dragged, TTreeNode* target) {
    if (!fSet || !dragged || !target || dragged == target || !dragged->HasData() || !target->HasData() ||
        !dragged->IsFormNode() || !target->IsFormNode() || dragged->Holds(target))
        return false;
    const bool fromAttachment = dragged->info.fNodeType == ntAttachment;
    if (fromAttachment != (target->info.fNodeType == ntAttachment))
        return false;

    // The set's forms: the dragged ones, in order, go just before the target's first form.
    const std::vector<TDocSetForm*> moving = dragged->Forms();
    const std::vector<TDocSetForm*> targetForms = target->Forms();
    if (moving.empty() || targetForms.empty())
        return false;
    // Each moving form goes just before the target's first form, looked up anew each time.
    // Example: [X, A1, A2] moving A1, A2 before X gives [A1, X, A2], then [A1, A2, X]. Moving
    // forward, [A, X, Y] with A before Y: to 2 drops to 1 because A's own removal shifts Y down,
    // giving [X, A, Y].
    for (TDocSetForm* f : moving) {
        const int from = fSet->fForms.IndexOfObject(f);
        int to = fSet->fForms.IndexOfObject(targetForms.front());
        if (from < to)
            --to;
        fSet->fForms.Move(from, to);
    }

    // And the node.
    const QModelIndex parentIndex = IndexOf(dragged->parent);
    auto& siblings = dragged->parent ? dragged->parent->children : fTop;
    const int from = dragged->parent ? dragged->Row() : int(IndexOf(dragged).row());
    const int to = dragged->parent ? target->Row() : int(IndexOf(target).row());
    // Qt's beginMoveRows refuses a move to row from or from+1 in the same parent, since nothing
    // would change; the set's forms have already been reordered above.
    if (to == from + 1)
        return true; // already just before the target
    // Qt's destination row counts positions before the removal, while the insert runs after the
    // erase, hence to - 1 when moving down. Example: from 0, to 3: after erasing row 0 the target
    // is at 2, and inserting at 2 puts the node just before it.
    beginMoveRows(parentIndex, from, from, parentIndex, to);
    std::unique_ptr<TTreeNode> taken = std::move(siblings[size_t(from)]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + (from < to ? to - 1 : to), std::move(taken));
    endMoveRows();
    return true;
}

// Example: with the root at row 0 and attachments at rows 1 and 2, step -1 from the first
// attachment reaches the root, which has no form, so the result is nullptr. Other step values act
// as plain row offsets.
TTreeNode* TDocTreeModel::SiblingForm(const TTreeNode* node, int step) const {
    if (!node || !node->HasData() || !node->IsFormNode())
        return nullptr;
    const auto& siblings = Siblings(node);
    const int row = node->parent ? node->Row() : int(IndexOf(node).row());
    const int other = row + step;
    if (other < 0 || other >= int(siblings.size()))
        return nullptr;
    TTreeNode* sibling = siblings[size_t(other)].get();
    const bool attachment = node->info.fNodeType == ntAttachment;
    if (!sibling->HasData() || !sibling->IsFormNode() || (sibling->info.fNodeType == ntAttachment) != attachment)
        return nullptr;
    return sibling;
}

// Needs a built tree; only the node is added here, the set's form list is not touched.
TTreeNode* TDocTreeModel::AddAttachment(TDocSetForm* form) {
    if (!fSet || fTop.empty())
        return nullptr;
    const int row = int(fTop.size());
    beginInsertRows(QModelIndex(), row, row);
    fTop.push_back(AttachmentNode(form));
    endInsertRows();
    return fTop.back().get();
}

// Node text, title and the form's description change together, and both form and set become dirty;
// only this node is announced.
void TDocTreeModel::RenameAttachment(TTreeNode* node, const QString& text) {
    if (!node || node->info.fNodeType != ntAttachment || !fSet)
        return;
    node->text = text;
    node->info.fTitle = text;
    node->info.fForm->fDescription = text;
    node->info.fForm->fIsDirty = true;
    fSet->fIsDirty = true;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

// A node already viewed sends nothing. Image() ignores the flag, so a change can show only through
// the icon provider, which receives the node.
void TDocTreeModel::SetViewed(TTreeNode* node) {
    if (!node || node->viewed)
        return;
    node->viewed = true;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DecorationRole, ImageRole});
}

// The std::function captures itself by reference to recurse: each level's rows go out as one
// dataChanged range, then each row's children, depth first.
void TDocTreeModel::FormsChanged() {
    if (fTop.empty())
        return;
    // Every node may have changed: tell the views top-level row by row, then the children.
    std::function<void(const QModelIndex&)> changed = [&](const QModelIndex& parent) {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
        for (int r = 0; r < rows; ++r)
            changed(index(r, 0, parent));
    };
    changed(QModelIndex());
}

// Only column 0 exists; the node pointer travels in the index, so no lookup table is needed.
QModelIndex TDocTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(fTop.size()) ? createIndex(row, 0, fTop[size_t(row)].get()) : QModelIndex();
    const TTreeNode* p = NodeAt(parent);
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

// A top-level node's parent is nullptr, which IndexOf turns into the invalid index Qt expects for
// the top level.
QModelIndex TDocTreeModel::parent(const QModelIndex& child) const {
    const TTreeNode* node = NodeAt(child);
    return node ? IndexOf(node->parent) : QModelIndex();
}

int TDocTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(fTop.size());
    const TTreeNode* node = NodeAt(parent);
    return node ? int(node->children.size()) : 0;
}

int TDocTreeModel::columnCount(const QModelIndex&) const { return 1; }

namespace {

// How a form node is painted: deleted forms struck through, changed forms red, a changed form
// that is deleted in a locked set also bold. A group is deleted when all its borrowers are, and
// changed when any is.
void FormState(const TTreeNode& node, bool& deleted, bool& changed) {
    // deleted starts true only when there is a form, so a node without forms is never struck
    // through. Example: a group with one deleted and one changed borrower is red but neither
    // struck through nor bold.
    const std::vector<TDocSetForm*> forms = node.Forms();
    deleted = !forms.empty();
    changed = false;
    for (const TDocSetForm* f : forms) {
        deleted = deleted && f->fDeleted;
        changed = changed || f->fChanged;
    }
}

} // namespace

QVariant TDocTreeModel::data(const QModelIndex& index, int role) const {
    const TTreeNode* node = NodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->text;
    case ImageRole:
        return node->Image();
    case Qt::DecorationRole:
        return fIcons ? QVariant(fIcons(node->Image(), *node)) : QVariant();
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        // The root (no form) and page nodes keep the view's default font and colour.
        if (!node->HasData() || node->info.fNodeType == ntPage)
            return {};
        bool deleted = false, changed = false;
        FormState(*node, deleted, changed);
        if (role == Qt::ForegroundRole)
            return changed ? QVariant(QBrush(QColor(255, 0, 0))) : QVariant();
        QFont font;
        font.setStrikeOut(deleted);
        font.setBold(changed && deleted && fSet && fSet->fLocked);
        return font;
    }
    default:
        return {};
    }
}

// The node itself is not changed here: the signal goes out only when the text differs, and the
// rename takes effect if a receiver calls RenameAttachment. An unchanged text still returns true.
bool TDocTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeAt(index);
    if (role != Qt::EditRole || !node || node->info.fNodeType != ntAttachment)
        return false;
    const QString text = value.toString();
    if (text != node->text)
        emit attachmentRenamed(node, text);
    return true;
}

Qt::ItemFlags TDocTreeModel::flags(const QModelIndex& index) const {
    const TTreeNode* node = NodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->info.fNodeType == ntAttachment)
        f |= Qt::ItemIsEditable;
    // Drag and drop are offered only on nodes that pass MoveForm's form-node checks; only
    // attachments are editable.
    if (node->HasData() && node->IsFormNode())
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}
