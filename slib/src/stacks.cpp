// Pointer and integer stacks: singly linked nodes, the caller holding the top
// (null when empty).  The stacks own their nodes, never what a value points to.

#include "slib.h"

void Sppush(PointerStackNode **top, void *value) {
  PointerStackNode *node = static_cast<PointerStackNode *>(Smalloc(sizeof *node));
  node->value = value;
  node->next = *top;
  *top = node;
}

void *Sppop(PointerStackNode **top) {
  PointerStackNode *node = *top;
  if (node == nullptr) Spanic("Sppop: Stack empty\n");
  void *value = node->value;
  *top = node->next;
  Sfree(node);
  return value;
}

void Sipush(IntStackNode **top, int value) {
  IntStackNode *node = static_cast<IntStackNode *>(Smalloc(sizeof *node));
  node->value = value;
  node->next = *top;
  *top = node;
}

int Sipop(IntStackNode **top) {
  IntStackNode *node = *top;
  if (node == nullptr) Spanic("Sipop: Stack empty\n");
  const int value = node->value;
  *top = node->next;
  Sfree(node);
  return value;
}
