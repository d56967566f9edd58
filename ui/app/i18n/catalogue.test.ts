// The catalogue's key set is fixed: both trees must hold exactly the listed keys (plus the few
// added ones), with the same placeholders and inline tags in each language.
import { describe, expect, it } from 'vitest';

import enUS from './en-US';
import { EXTRA_KEYS } from './index';
import zhCN from './zh-CN';

// Each section gives its key count and its leaves; leaves under a shared parent path are written
// as that path followed by their names in braces, groups separated by ";".
const KEY_LIST = `
meta (2): title, description
theme (1): toggle
common (22): cancel, save, edit, done, delete, copy, copied, details, addToAssets,
  addedToAssets, copyPrompt, promptCopied, created, updated, all, view, download, upload,
  requestCanceled, durationMinutes, durationSeconds, imageReadFailed
settingsPanels (44): common.{auto, low, medium, high, xhigh}; image.{title, quality, size,
  align16, align16Hint, aspectRatio, transparent, transparentHint, count, images}; video.{title,
  quality, size, seconds, smart, adaptive}; video.sizes.{landscape, portrait, square,
  widescreen, tall, auto}; audio.{title, voice, format, speed, instructions,
  instructionsPlaceholder}; text.{title, reasoning, count}; model.{select, assign, noMatch,
  addFirst}; model.capabilities.{image, video, text, audio}
imageReferences (3): label, separator, promptPrefix
modelPlugin (3): pollTimeout, executionFailed, noImages
apiErrors (49): requestFailed, requestCanceled, baseUrlRequired, apiKeyRequired,
  authenticationFailed, rateLimited, notFound, badGateway, serviceBusy, httpFailed, htmlError,
  audioModelRequired, audioGenerationFailed, scriptNoAudio, geminiAudioUnsupported,
  invalidImageSizeFormat, positiveImageRatio, imageRatioLimit, positiveImageDimensions,
  imageDimensionStep, imageEdgeLimit, imagePixelLimit, unknownImageResponse, noImageReturned,
  geminiRejected, geminiNoImage, geminiMaskUnsupported, maskModelUnsupported, noContent,
  modelReadFailed, videoTimeout, pluginVideoExpired, scriptNoVideo, noPlayableVideo,
  noVideoTaskId, videoTaskCreateFailed, videoGenerationFailed, videoTaskQueryFailed,
  videoPromptRequired, referenceImageReadFailed, invalidReferenceVideo, invalidReferenceAudio,
  videoModelRequired, grokReferenceRequired, videoResultMissing, geminiVideoUnsupported,
  noVideoTask, videoDownloadFailed, localAssetReadFailed
prompts (13): title, library, total, category, tags, search, searchTitle, loadFailed,
  sourceMissing, empty, loading, loadMore, end
assets (51): title, description, search, type, export, import, add, edit, empty, manual,
  selectImage, updated, saved, textCopied, noneToExport, imported, importFailed, deleted,
  packageName, selectImageFile, noImageSelected, preview, noCover, untitled, noTags, untagged,
  unknownSource, details, deleteTitle, deleteConfirm, copyText, downloadImage, downloadVideo;
  kinds.{text, image, video}; fields.{title, titleRequired, titlePlaceholder, coverUrl,
  coverPlaceholder, tags, tagsPlaceholder, source, sourcePlaceholder, note, optional,
  textContent, textRequired, textPlaceholder, imageContent}
notFound (3): title, description, home
workbench (28): logs, settings, prompt, viewPrompts, viewAssets, clipboard, upload, adjust,
  generate, results, waiting, model, generating, success, failed, retry, new, selectAll, noLogs,
  deleteLogs, deleteLogsConfirm, successCount, failCount, itemCount, untitled, configFirst,
  generationFailed, retrySuccess
imageWorkbench (21): title, promptPlaceholder, references, removeReference, dropReferences,
  noReferences, clipboardEmpty, clipboardAdded, promptRequired, configIncomplete, invalidParams,
  busy, generated, addedReference, resultTitle, source, unsupportedAsset, missingResult, empty,
  resultAlt, addReference
videoWorkbench (17): title, promptPlaceholder, references, removeImage, dropReferences,
  noImages, unsupportedFiles, clipboardEmpty, clipboardAdded, promptRequired, invalidParams,
  busy, generated, timeout, resultTitle, source, empty
canvas (441): defaultTitle, library, title, imported, importFailed, opening, loading,
  exportSelected, deleteSelected, deleteAll, import, create, empty, emptyDescription,
  collapsePanel, expandPanel, home, docs, projects, deleteCurrent, importAsset, exportCurrent,
  undo, redo, openMenu, renameHint, shortcuts, miniMapOpen, miniMapClose, resetView, zoom,
  agentConnected, agentConnecting, agentDisconnected, connecting, openAgent, reverseComposer;
  nodeTypes.{image, text, config, video, audio, group}; toolbar.{select, pan, text, image,
  video, audio, config, group, extensions, upload, appearance, clear, themeMode, light, dark,
  gridStyle, dots, lines, blank, imageInfo}; project.{untitled, imported, select, stats,
  updated, saveName, cancelRename, export, rename, delete, deleteTitle, deleteDescription};
  export.{defaultProjectName, defaultNodesName, item}; createMenu.{fromNode, close, text,
  textDescription, image, video, audio, config, configDescription, select}; node.{node,
  untitled, renameHint, group, nodeCount, generating, failed, retry, missingPlugin,
  missingPluginDescription, generateImage, generate, editText, emptyImage, emptyVideo,
  emptyAudio, audio, batchExpanded, batchCollapsed, textBatchExpanded, textBatchCollapsed,
  createCopy, setPrimary, setPrimaryText}; videoFrames.{first, last, current, firstTitle,
  lastTitle, currentTitle, captured, failed}; sidePanel.{canvas, assets, prompts, resize,
  elements, select, searchNodes, focusNode, preview, noNodes, clearAll, selected, exporting,
  exportName, exported, exportFailed, addingAssets, addedAssets, mediaOnly, addFailed,
  searchAssets, add, noAssets, inserted, removeAssetTitle, remove, removeAsset, assetRemoved,
  searchPrompts, noPrompts, promptCopied, copyFailed, loadFailedRetry, noMatchingPrompts,
  sourceEmpty, viewDetails}; sidePanel.filter.{image, video, text, audio, config, group};
  assetPicker.{title, insert, search, empty}; imageTools.{copyPrompt, copyPromptTitle,
  reversePrompt, reversePromptTitle, replace, locked, free, lockTitle, freeTitle, mask,
  maskTitle, crop, cropTitle, split, splitTitle, upscale, upscaleTitle, superResolve,
  superResolveTitle, angle, angleTitle, view, viewTitle, more, configure, customize, showLabels,
  description, preview, imageNode, quickTools}; nodeToolbar.{noPrompt, infoTitle, info,
  removeTitle, retryTitle, saveAsset, downloadAudio, downloadVideo, downloadImage, decreaseFont,
  increaseFont, zoomOut, zoomIn, uploadImage, replaceVideo, uploadVideo, replaceAudio,
  uploadAudio, nodeInfo, name, type, size, position, status, imageGroup, imageSize};
  configNode.{title, image, text, video, audio, prompt, references, videoReferences,
  audioReferences, items, images, compose, stop, generate}; projectPage.{stopTitle,
  stopDescription, stop, continue, configConnection, notFound, exporting, exported,
  clipboardText, clipboardImageAdded, clipboardTextAdded, noTextToSave, canvasText,
  noVideoToSave, canvasVideo, noImageToSave, canvasImage, emptyReverse, reverseTitle,
  reverseConfigTitle, splitTitle, splitSuccess, maskResult, maskFailed, generationFailed,
  partialFailed, partialTextFailed, allFailed, retryPromptMissing, referenceMissing,
  emptyTextImage, untitledCanvas, superResolve, notImplemented, imageDetails, clearTitle, clear,
  clearDescription, reversePreset, maskPrompt, editTextPrompt}; editors.{reset, zoomOut, zoomIn,
  loading, unknown, cancel, angleTitle, angleDescription, horizontal, pitch, distance, lens,
  standard, wide, aiGenerate, upscaleTitle, source, targetPixels, maxReached, targetReached,
  algorithm, outputSize, upscale, high, highDescription, bilinear, bilinearDescription, nearest,
  nearestDescription, cropTitle, adjustCrop, cropHint, cropSize, ratio, original, confirmCrop,
  free, fixed, originalMode, maskTitle, maskHint, brush, erase, undoMaskTitle, undoMask,
  redoMaskTitle, redoMask, brushSize, editInstructions, maskPlaceholder, maskPromptRequired,
  maskRequired, aiEdit, splitTitle, splitDescription, splitHint, undoSplitTitle, undoSplit,
  redoSplitTitle, redoSplit, rows, columns, horizontalLine, verticalLine, deleteLine,
  resetLines, pieceCount, pieces, averageSize, generateChildren}; plugins.{title,
  installedPlugin, installed, installFailed, enabled, disabled, upgradeAvailable,
  updateFromSource, updated, uninstallTitle, uninstall, newVersion, officialDescription,
  refresh, loadFailed, loadingOfficial, noOfficial, install, urlPlaceholder, noThirdParty,
  official, local, thirdParty, warning, aiConfigRequired, interactiveTitle, movableTitle, move,
  interact}; promptPanel.{video, audio, image, text, editImage, editText, followUp,
  continueWithContext, expandEditor, editorTitle, stopGeneration, generate, stop};
  references.{title, select, disconnect, empty, selecting, choose, selectingHint};
  composer.{title, description, placeholder, imagePreview}; composer.resources.{image, video,
  audio, text, group}; controls.{duplicate, delete, images, texts, generations, reasoning};
  generation.{interrupted, front, rotateRight, rotateLeft, level, topDown, lowAngle, angleLabel,
  anglePrompt}; pluginErrors.{invalidExport, missingFields, downloadFailed, registryFailed};
  shortcut.{toggleTool, wheel, zoom, zoomSlider, preciseZoom, boxSelect, addSelection,
  selectAll, copyPaste, copyPasteNodes, delete, escape, dropMedia, upload, drag, click}
navigation (8): canvas, image, video, director, ecommerce, prompts, assets, config
topNav (9): openMenu, menu, navigation, plugins, docs, switchLanguage, shortcuts, lightTheme,
  darkTheme
home (33): promptError, workspaceLabel, description, newCanvas, openCanvas, startLabel,
  startTitle, startHint, recentLabel, recentTitle, viewAll, loadingProjects, emptyProjects,
  projectStats, promptLabel, promptEmpty, showcaseTitle, showcaseDescription, viewPrompts;
  actions.canvas.{title, description}; actions.image.{title, description}; actions.video.{title,
  description}; actions.director.{title, description}; actions.ecommerce.{title, description};
  actions.prompts.{title, description}; actions.assets.{title, description}
version (1): checkUpdates
config (153): title, description, modalDescription, fileSecurity, saved, savedContinue;
  tabs.{channels, preferences, promptSources, localStorage}; localStorage.{title, description,
  indexedDbUsage, siteUsage, quota, contentEstimate, siteUsageHint, quotaHint, quotaProgress,
  mainDatabase, records, refresh, readFailed}; localStorage.stores.{appState, images, media,
  imageLogs, videoLogs, agentMessages, promptCache}; promptSources.{add, deleteTitle,
  deleteDescription, refreshed, refreshFailedCached, refreshPartial, refreshAllSuccess,
  refreshFailed, builtIn, itemCount, failed, healthy, unsynced, lastSuccess, neverFetched, view,
  refresh, edit, schedule, interval, refreshAll, lastFetched, neverScheduled,
  scheduleDescription}; promptSources.intervals.{disabled, minutes30, hour1, hours6, hours24};
  promptSources.editor.{addTitle, editTitle, nameRequired, invalidUrl, invalidHomepage, name,
  namePlaceholder, homepage, enabled, jsonFormat}; promptSources.content.{loadFailed, title,
  count, refresh, empty, cover, titleColumn, tags, actions};
  promptSources.runtime.{requestFailed, urlRequired, fetchFailed, noPrompts, invalidRoot};
  channels.{defaultName, newName, indexedName}; preferences.{defaultModels, defaultImageModel,
  defaultVideoModel, defaultTextModel, defaultAudioModel, generation, canvasImageCount,
  canvasImageCountDescription, audioVoice, audioFormat, audioSpeed, audioInstructions,
  audioInstructionsPlaceholder, systemPrompt, systemPromptPlaceholder}; webdav.{title,
  description, lastSynced, neverSynced, url, directory, directoryDescription, username,
  password, test, syncing, syncNow, missingUrl, available, testFailed, preparing, failed,
  completed}; webdav.domains.{canvas, assets, imageWorkbench, videoWorkbench};
  webdav.stages.{waiting, localWaiting, syncComplete, remoteManifest, localData, downloadMedia,
  writeMerge, uploadMedia, mediaReady, mediaSkipped, checkMissingMedia, downloadMediaFile,
  checkLocalMedia, uploadMediaFile, uploadManifest, complete}; webdav.errors.{testFailed,
  downloadFailed, downloadTimeout, emptyUpload, uploadFailed, directoryFailed, requestTimeout,
  connectionFailed, urlRequired, authenticationFailed, pathMissing, responseFailed, syncFailed,
  invalidManifest}
agent (8): status.connecting; state.{ready, connectionRequired, invalidUrl, offline,
  skillReadFailed, skillParseFailed, requestFailed}
locale (2): zhCN, enUS
`;

function expandKeyList(text: string): { keys: string[]; counts: Map<string, number> } {
  const keys: string[] = [];
  const counts = new Map<string, number>();
  const sections = text.trim().split(/\n(?=\w+ \(\d+\):)/);
  for (const section of sections) {
    const match = /^(\w+) \((\d+)\):([\s\S]*)$/.exec(section);
    if (!match) throw new Error(`Unreadable section: ${section.slice(0, 40)}`);
    const [, name, count, body] = match;
    counts.set(name, Number(count));
    for (const rawGroup of body.split(';')) {
      const group = rawGroup.replace(/\s+/g, ' ').trim();
      const braced = /^([\w.]+)\.\{(.*)\}$/.exec(group);
      const prefix = braced ? `${name}.${braced[1]}` : name;
      const leaves = (braced ? braced[2] : group).split(',').map((leaf) => leaf.trim());
      for (const leaf of leaves) {
        if (!/^\w+(\.\w+)*$/.test(leaf)) throw new Error(`Unreadable leaf "${leaf}" in ${name}`);
        keys.push(`${prefix}.${leaf}`);
      }
    }
  }
  return { keys, counts };
}

type Tree = { readonly [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const [name, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${name}` : name;
    if (value !== null && typeof value === 'object') {
      for (const [key, leaf] of flatten(value, path)) out.set(key, leaf);
    } else {
      out.set(path, value);
    }
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
const tags = (text: string) => [...text.matchAll(/<\/?(\w+)>/g)].map((m) => m[0]).sort();

const listed = expandKeyList(KEY_LIST);
const zh = flatten(zhCN);
const en = flatten(enUS);

describe('catalogue key set', () => {
  it('expands the key list to the stated count of every section', () => {
    const perSection = new Map<string, number>();
    for (const key of listed.keys) {
      const section = key.split('.')[0];
      perSection.set(section, (perSection.get(section) ?? 0) + 1);
    }
    expect(Object.fromEntries(perSection)).toEqual(Object.fromEntries(listed.counts));
    expect(listed.counts.size).toBe(21);
    expect(listed.keys).toHaveLength(912);
    expect(new Set(listed.keys).size).toBe(912);
  });

  it('holds exactly the listed keys plus the added ones, in both languages', () => {
    for (const extra of EXTRA_KEYS) expect(listed.keys).not.toContain(extra);
    const expected = [...listed.keys, ...EXTRA_KEYS].sort();
    expect([...zh.keys()].sort()).toEqual(expected);
    expect([...en.keys()].sort()).toEqual(expected);
  });

  it('gives every key a non-empty text with the same placeholders and tags in both languages', () => {
    const mismatches: string[] = [];
    for (const [key, zhText] of zh) {
      const enText = en.get(key);
      if (typeof zhText !== 'string' || typeof enText !== 'string' || !zhText || !enText) {
        mismatches.push(`${key}: missing text`);
        continue;
      }
      if (placeholders(zhText).join() !== placeholders(enText).join()) {
        mismatches.push(`${key}: placeholders ${placeholders(zhText)} vs ${placeholders(enText)}`);
      }
      if (tags(zhText).join() !== tags(enText).join()) mismatches.push(`${key}: tags differ`);
    }
    expect(mismatches).toEqual([]);
  });

  it('keeps inline tags to the home description only', () => {
    const tagged = [...zh].filter(([, text]) => tags(String(text)).length > 0).map(([key]) => key);
    expect(tagged).toEqual(['home.description']);
    expect(tags(String(zh.get('home.description')))).toEqual(
      ['</canvas>', '</content>', '<canvas>', '<content>'],
    );
  });
});
