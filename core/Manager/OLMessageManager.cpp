#include "Manager/OLMessageManager.h"

#include "Helper/OLMessageDBHelper.h"

OLMessageManager::OLMessageManager(QObject* parent) : QObject(parent) {}

OLMessageManager::~OLMessageManager() = default;

void OLMessageManager::initialize() { OLMessageDBHelper::getInstance(); }

void OLMessageManager::reset() {}
