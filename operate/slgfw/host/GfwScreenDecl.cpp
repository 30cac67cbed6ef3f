/*
 * Linear lookup whose result points into the screen's own softkey list; duplicates yield the
 * first.
 */
#include "GfwScreenDecl.h"

const CGfwSoftkeyDecl* CGfwScreenDecl::findSoftkey(const QString& menuName, int nIndex) const
{
    for (const CGfwSoftkeyDecl& softkey : softkeys) {
        if (softkey.menuName == menuName && softkey.index == nIndex) {
            return &softkey;
        }
    }
    return nullptr;
}
