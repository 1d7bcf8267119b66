#include "game/world/ItemInfo.h"

BRUMBLET_COMPONENT(ItemInfo) {
    type.Field("scores", &ItemInfo::scores)
        .Field("block", &ItemInfo::block)
        .Field("soundOnHit", &ItemInfo::soundOnHit)
        .Field("itemType", &ItemInfo::itemType);
}
