/*
 * Registers the four fields of the scoring record under their own names.
 */
#include "game/world/ItemInfo.h"

ENGINE_COMPONENT(ItemInfo) {
    type.Field("scores", &ItemInfo::scores)
        .Field("block", &ItemInfo::block)
        .Field("soundOnHit", &ItemInfo::soundOnHit)
        .Field("itemType", &ItemInfo::itemType);
}
