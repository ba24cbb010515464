/*
 * An ordered list of key texts, each paired with an optional owned object and held in one vector,
 * so a text and its object always move, swap and get deleted together. Deleting, clearing or
 * replacing an entry destroys its object; Extract is the way to keep one. Lookups are linear scans
 * that return the first match or -1.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// A list of strings, each with an optional object that the list owns: the one "string list with
// objects" of the program. Indices are 0-based. IndexOf compares without regard to case unless
// asked otherwise, as the program's lists always did.
template <class T, class Key = QString> class TStringObjectList {
public:
    struct Item {
        Key text;
        std::unique_ptr<T> object;
    };

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    // These indexed accessors use vector::at, so an out-of-range index throws std::out_of_range.
    const Key& Strings(int i) const { return fItems.at(size_t(i)).text; }
    void SetString(int i, const Key& text) { fItems.at(size_t(i)).text = text; }
    // Returns a non-owning pointer, null when the entry has no object. The pointer dangles once
    // the entry is deleted or cleared, or its object is replaced.
    T* Objects(int i) const { return fItems.at(size_t(i)).object.get(); }
    void SetObject(int i, std::unique_ptr<T> object) { fItems.at(size_t(i)).object = std::move(object); }

    int Add(const Key& text, std::unique_ptr<T> object = nullptr) {
        fItems.push_back({text, std::move(object)});
        return Count() - 1;
    }
    void Insert(int index, const Key& text, std::unique_ptr<T> object = nullptr) {
        fItems.insert(fItems.begin() + index, Item{text, std::move(object)});
    }
    void Delete(int index) { fItems.erase(fItems.begin() + index); }
    // Takes the object out of the list; the entry itself is removed.
    std::unique_ptr<T> Extract(int index) {
        std::unique_ptr<T> object = std::move(fItems.at(size_t(index)).object);
        Delete(index);
        return object;
    }
    // Removes first, then inserts into the shortened list, so `to` is the final position: A B C D
    // with Move(0, 2) gives B C A D.
    void Move(int from, int to) {
        if (from == to)
            return;
        Item item = std::move(fItems.at(size_t(from)));
        fItems.erase(fItems.begin() + from);
        fItems.insert(fItems.begin() + to, std::move(item));
    }
    void Exchange(int a, int b) { std::swap(fItems.at(size_t(a)), fItems.at(size_t(b))); }
    void Clear() { fItems.clear(); }

    // Same picks the QString or QByteArray comparison by Key type, so calling IndexOf with any
    // other Key type does not compile.
    int IndexOf(const Key& text, bool caseSensitive = false) const {
        for (int i = 0; i < Count(); ++i)
            if (Same(fItems[size_t(i)].text, text, caseSensitive))
                return i;
        return -1;
    }
    // Compares pointers only, so passing nullptr finds the first entry that has no object.
    int IndexOfObject(const T* object) const {
        for (int i = 0; i < Count(); ++i)
            if (fItems[size_t(i)].object.get() == object)
                return i;
        return -1;
    }

    // Iteration yields Item entries whose object is a unique_ptr, so range loops must take them by
    // reference.
    auto begin() { return fItems.begin(); }
    auto end() { return fItems.end(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    static bool Same(const QString& a, const QString& b, bool caseSensitive) {
        return a.compare(b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    }
    static bool Same(const QByteArray& a, const QByteArray& b, bool caseSensitive) {
        return caseSensitive ? a == b : a.compare(b, Qt::CaseInsensitive) == 0;
    }

    std::vector<Item> fItems;
};
