// The translation keys. Every language carries the shared keys; the rest exist only in English.
export const sharedKeys = [
  "navDevices", "navPresets", "navKeymaps", "navBatch", "navTailscale", "navSettings", "navAbout", "hintDevices",
  "hintPresets", "hintKeymaps", "hintBatch", "hintTailscale", "hintSettings", "engineReady", "engineNeedsAttention",
  "tsNotInstalled", "tsNotRunning", "tsStatusTitle", "tsInstalled", "tsRunning", "tsStopped", "tsBackendState",
  "tsSelfIp", "tsOnline", "tsOffline", "tsShared", "tsPeerPickHint", "tsBridgeTitle", "tsBridgeDescription",
  "tsBridgeSource", "tsBridgeTargetPlaceholder", "tsBridgeListenPort", "tsBridgeStart", "tsBridgeStop",
  "tsBridgeActive", "tsBridgeIdle", "tsBridgeTargetLabel", "tsBridgeConnections", "tsBridgeLastError",
  "tsBridgeCopied", "copy", "tsBridgeStarted", "tsBridgeStopped", "tsBridgeAlreadyActive", "tsRemoteTitle",
  "tsRemoteDescription", "tsRemoteTargetPlaceholder", "tsRemoteConnect", "tsRemoteConnecting", "tsRemoteSavedHosts",
  "tsRemoteSaveHost", "tsRemoteHostLabel", "tsRemoteHostLabelPlaceholder", "tsRemoteRemoveHost",
  "tsRemoteRenameHost", "tsRemoteWanPreset", "tsRemoteWanPresetHint", "tsRemoteConnected", "tsGuidesTitle",
  "tsGuideSameAccountTitle", "tsGuideSameAccountSteps", "tsGuideSharedAccountTitle", "tsGuideSharedAccountSteps",
  "tabConnectedUsb", "tabConnectedWifi", "tabDiscoveredWifi", "sessionBehavior", "mirror", "stop", "connect",
  "refresh", "selectAll", "clear", "ready", "live", "usb", "wifi", "resolution", "address", "noDevices", "wireless",
  "stopAll", "liveSessions", "scanAgain", "wirelessSetup", "noDevicesHint1", "noDevicesHint2", "noDevicesHint3",
  "scanNetworkHint", "noWifiEndpoints", "recording", "backendUnavailable", "openConsole", "engineMissing",
  "engineWarningsTitle", "openEngineSettings", "noLiveSessionsInline", "stayAwake", "keepActive", "screenOff",
  "forwardAudio", "audioCodec", "alwaysOnTop", "fullscreen", "borderless", "rememberWindowPosition",
  "showSideToolbar", "recordFeed", "recordPath", "appearance", "theme", "light", "medium", "dark", "system",
  "accentColor", "language", "save", "reset", "saveSettings", "askSaveLocation", "askSaveLocationHint",
  "askSaveLocationFallback", "screenshot", "record", "stopRecording", "brightnessUp", "rotate", "volumeUp",
  "volumeDown", "power", "home", "back", "recentApps", "collapse", "expand", "closeToolbar", "connecting",
  "androidWorkspace", "switchThemeTo", "present", "missing", "deviceCount", "preparingWorkspace", "dropToSend",
  "dropHint", "selectReadyDeviceFirst", "apkInstalledOn", "filePushedTo", "themeHint", "appearanceHint",
] as const;

export const englishOnlyKeys = [
  "navRelay", "hintRelay", "hintAbout", "supportDevelopment", "supportDevelopmentSubtitle", "supportViewSubtitle",
  "supportDevelopmentHint", "supportVoluntaryTitle", "supportNoSubscription", "supportNoAds",
  "supportNoLockedFeatures", "supportDevelopmentCta", "supportVoluntaryNote", "supportLinksTitle",
  "supportLinksDescription", "supportWebsiteTitle", "supportPaymentTitle", "visitWebsite", "openPaymentPage",
  "supportOpenFailed", "websiteOpenFailed", "emailOpenFailed", "relayUrlInvalid", "relayCodeInvalid", "relayPaired",
  "relayRemoved", "relayStreaming", "relayConnectionTitle", "relayUrlLabel", "relayCheck", "relayOnline",
  "relayOffline", "relayAgentsOnline", "relayNoCheck", "relayPairTitle", "relayPairDescription", "relayCodeLabel",
  "relayPair", "relayDevicesTitle", "relayShowOffline", "relayNoDevices", "relayNoDevicesHint", "relayConnect",
  "relayStop", "relayConnecting", "relayAwaitingPrompt", "relayIdleHint", "relayFramesReceived",
  "relayStreamingBadge", "relayLivePreviewTitle", "relayFps", "relayBack", "relayHome", "relayRecents",
  "relayPopOut", "relayCloseWindow", "remove", "serialLabel", "serialPending", "discoveredWifiDevice",
  "sameDeviceCount", "captureFormat", "captureFormatHint", "captureQuality", "captureQualityHint", "captureMaxWidth",
  "captureMaxWidthHint", "adminMode", "userMode", "adminModeEnabled", "adminPasswordRequired", "adminPasswordHint",
  "adminPassword", "adminPasswordPlaceholder", "wrongAdminPassword", "unlockAdmin", "userModeMenuVisibility",
  "userModeMenuVisibilityHint", "installApk", "uploadFile", "cancel", "viewMode", "compactView", "fullView",
  "workspaceStyle", "simpleView", "advanceView", "showDetails", "hideDetails", "capturePreviewWindow",
  "quickActions", "startMirroring", "upload", "download", "keyEvents", "adbShell", "wirelessPair", "clipboard",
] as const;

export type SharedKey = (typeof sharedKeys)[number];
export type EnglishOnlyKey = (typeof englishOnlyKeys)[number];
export type MessageKey = SharedKey | EnglishOnlyKey;

/** A non-English table: exactly the shared keys, no more and no fewer. */
export type SharedTable = { readonly [K in SharedKey]: string };
export type EnglishTable = { readonly [K in MessageKey]: string };
