#include "character/QXDefaultEntity.h"

#include <cstdio>

QX_DEFINE_TYPE(QXDefaultEntity, QXEntity)

std::string QXDefaultEntity::DEFAULT_MESH_URL;

std::string QXDefaultEntity::mapAnimName(const std::string& animName)
{
    if (animName == "idle_2" || animName == ANIM_ATTACK_IDLE || animName == ANIM_RIDE)
        return ANIM_IDLE;
    if (animName == ANIM_WALK || animName == ANIM_ATTACK_RUN)
        return ANIM_RUN;
    static const std::string kAttack = "attack_";
    if (animName.compare(0, kAttack.size(), kAttack) == 0) {
        int number = 0;
        // "attack_3" parses as 3 and becomes "attack_1"; "attack_0" and names without a number
        // after the prefix pass unchanged.
        if (std::sscanf(animName.c_str() + kAttack.size(), "%d", &number) == 1 && number != 0)
            return "attack_1";
    }
    return animName;
}

void QXDefaultEntity::setAnimName(const std::string& animName, const std::string& next, bool, bool restart,
                                  bool holdEnd, bool fromHit)
{
    const std::string mapped = mapAnimName(animName);
    // Decided by the mapped name; the caller's play-once argument is ignored.
    const bool once = mapped == ANIM_HURT || mapped == ANIM_DEAD || mapped == "attack_1";
    // When play declines, the earlier follow-up name stays.
    if (!animState.play(mapped, once, restart, holdEnd, fromHit))
        return;
    nextAnimName = next;
    updateAnimSet();
}
