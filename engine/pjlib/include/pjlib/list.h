#pragma once
// Intrusive doubly linked lists with a sentinel, for types that start with `prev` and `next`
// pointers of their own type (headers of a SIP message, for example).

template <typename T>
inline void pj_list_init(T* head)
{
    head->prev = head->next = head;
}
template <typename T>
inline bool pj_list_empty(const T* head)
{
    return head->next == head;
}
// Inserts node before pos (at the end when pos is the sentinel).
template <typename T>
inline void pj_list_insert_before(T* pos, T* node)
{
    node->prev = pos->prev;
    node->next = pos;
    pos->prev->next = node;
    pos->prev = node;
}
template <typename T>
inline void pj_list_push_back(T* head, T* node)
{
    pj_list_insert_before(head, node);
}
template <typename T>
inline void pj_list_insert_after(T* pos, T* node)
{
    pj_list_insert_before(pos->next, node);
}
template <typename T>
inline void pj_list_push_front(T* head, T* node)
{
    pj_list_insert_after(head, node);
}
template <typename T>
inline void pj_list_erase(T* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = node;
}
template <typename T>
inline unsigned pj_list_size(const T* head)
{
    unsigned n = 0;
    for (const T* p = head->next; p != head; p = p->next)
        ++n;
    return n;
}
