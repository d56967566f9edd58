// Video Studio: a prompt and up to seven reference images become one video through a task that
// is logged while it runs, so a task still running when the program closed is picked up again.
import { Button } from 'antd';
import { Sparkles } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { modelRefLabel } from '../../ai/modelRouting';
import { useCurrentConfig } from '../../composer/settings/useCurrentConfig';
import { ReferenceStrip } from '../frame/ReferenceStrip';
import { StudioPromptInput } from '../frame/StudioPromptInput';
import { errorMessage } from '../frame/slots';
import { StudioLayout, StudioResults } from '../frame/StudioLayout';
import { StudioLogList } from '../frame/StudioLogList';
import { StudioPickers } from '../frame/StudioPickers';
import { downloadVideo, saveVideoAsAsset } from './videoActions';
import { VideoLogCard, videoLogCardHeight } from './VideoLogCard';
import { FailedVideoCard, PendingVideoCard, VideoResultCard } from './VideoResultCard';
import { videoRunModel, videoSettingsSummary } from './videoRules';
import { VideoStudioSettings } from './VideoStudioSettings';
import { useVideoStudio } from './useVideoStudio';

export function VideoStudioPage() {
  const { t } = useTranslation();
  const studio = useVideoStudio();
  const { refs, drawers, notices, slot } = studio;
  const config = useCurrentConfig();
  const model = videoRunModel(config);
  const { updateConfig, openConfigDialog } = useAiConfigStore.getState();

  const input = (
    <>
      <StudioPromptInput
        prompt={studio.prompt}
        placeholder={t('videoWorkbench.promptPlaceholder')}
        onPromptChange={studio.setPrompt}
        onOpenPrompts={() => drawers.setPromptsOpen(true)}
        onOpenAssets={() => drawers.setAssetsOpen(true)}
      />
      <ReferenceStrip
        references={refs.references}
        texts={{ heading: t('videoWorkbench.references'), empty: t('videoWorkbench.noImages'), drop: t('videoWorkbench.dropReferences'), remove: t('videoWorkbench.removeImage') }}
        labelOf={(index) => String(index + 1)}
        onMove={refs.move}
        onRemove={refs.remove}
        onFiles={(files) => void refs.addFiles(files)}
        onReadError={(error) => notices.error(errorMessage(error, t('common.imageReadFailed')))}
        onClipboard={() => void refs.addFromClipboard()}
      />
    </>
  );

  const cell =
    slot?.status === 'success' ? (
      <VideoResultCard
        key={slot.id}
        video={slot.video}
        onSaveAsset={() =>
          void saveVideoAsAsset(slot.video, studio.prompt).then(
            () => notices.success(t('common.addedToAssets')),
            (error) => console.error('the video could not be added to My Assets', error),
          )
        }
        onDownload={() => void downloadVideo(slot.video, notices)}
      />
    ) : slot?.status === 'failed' ? (
      <FailedVideoCard key={slot.id} error={slot.error} onRetry={() => void studio.generate()} />
    ) : slot ? (
      <PendingVideoCard key={slot.id} />
    ) : null;

  return (
    <>
      <StudioLayout
        title={t('videoWorkbench.title')}
        logs={
          <StudioLogList
            logs={studio.logs}
            selectedLogIds={studio.selectedLogIds}
            activeLogId={studio.activeLogId}
            onSelectedLogIdsChange={studio.setSelectedLogIds}
            onCreateSession={studio.createSession}
            onDeleteSelected={studio.deleteSelected}
            onPreviewLog={(log) => void studio.preview(log)}
            renderCard={(props) => <VideoLogCard {...props} />}
            cardHeight={videoLogCardHeight}
          />
        }
        settings={<VideoStudioSettings config={config} model={model} updateConfig={updateConfig} openConfigDialog={openConfigDialog} />}
        summary={videoSettingsSummary(config, modelRefLabel(config, model))}
        input={input}
        generate={
          <Button
            type="primary"
            block
            size="large"
            icon={<Sparkles size={16} aria-hidden />}
            loading={studio.busy}
            disabled={studio.busy || !studio.prompt.trim()}
            onClick={() => void studio.generate()}
            data-testid="studio-generate"
          >
            {t('workbench.generate')}
          </Button>
        }
        results={
          <StudioResults busy={studio.busy} runStart={studio.runStart} emptyText={t('videoWorkbench.empty')} columns="single" hasCells={!!cell}>
            {cell}
          </StudioResults>
        }
        logsOpen={drawers.logsOpen}
        onLogsOpenChange={drawers.setLogsOpen}
        settingsOpen={drawers.settingsOpen}
        onSettingsOpenChange={drawers.setSettingsOpen}
      />
      <StudioPickers
        promptsOpen={drawers.promptsOpen}
        onPromptsOpenChange={drawers.setPromptsOpen}
        onPrompt={studio.setPrompt}
        assetsOpen={drawers.assetsOpen}
        onAssetsClose={() => drawers.setAssetsOpen(false)}
        onText={studio.setPrompt}
        onImage={(reference) => refs.append([reference])}
        // Other kinds are left out without a word here.
        onOtherKind={() => undefined}
      />
    </>
  );
}

export default VideoStudioPage;
