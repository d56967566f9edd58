// Image Studio: a prompt and reference images become images, outside the canvas, with a
// persistent log of every run.
import { Button } from 'antd';
import { Sparkles } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { modelRefLabel } from '../../ai/modelRouting';
import { imageReferenceLabel } from '../../canvas-model/nodes';
import { useCurrentConfig } from '../../composer/settings/useCurrentConfig';
import { errorMessage } from '../frame/slots';
import { FailedCell, PendingCell } from '../frame/ResultCells';
import { ReferenceStrip } from '../frame/ReferenceStrip';
import { StudioPromptInput } from '../frame/StudioPromptInput';
import { StudioLayout, StudioResults } from '../frame/StudioLayout';
import { StudioLogList } from '../frame/StudioLogList';
import { downloadResult, resultAsReference, saveResultAsAsset } from './imageActions';
import { ImageLogCard, imageLogCardHeight } from './ImageLogCard';
import { ImageResultCard } from './ImageResultCard';
import { ImageStudioSettings } from './ImageStudioSettings';
import { StudioPickers } from '../frame/StudioPickers';
import { runModelOf, useImageStudio } from './useImageStudio';

export function ImageStudioPage() {
  const { t } = useTranslation();
  const studio = useImageStudio();
  const { refs, drawers, notices } = studio;
  const config = useCurrentConfig();
  const model = runModelOf(config);
  const { updateConfig, openConfigDialog } = useAiConfigStore.getState();
  const summary = [modelRefLabel(config, model), config.size || 'auto', config.quality || 'auto'].filter(Boolean).join(' · ');
  const settings = <ImageStudioSettings config={config} model={model} updateConfig={updateConfig} openConfigDialog={openConfigDialog} />;

  const onResult = (action: 'asset' | 'reference' | 'download', index: number, url: string) => {
    const slot = studio.slots[index];
    const image = slot?.result;
    if (!image) return;
    const n = index + 1;
    if (action === 'download') return void downloadResult(image, n, url, notices);
    if (action === 'asset')
      return void saveResultAsAsset(image, n, studio.prompt, url).then(
        () => notices.success(t('common.addedToAssets')),
        (error) => console.error('the result could not be added to My Assets', error),
      );
    void resultAsReference(image, n, url).then(
      (reference) => {
        refs.append([reference]);
        notices.success(t('imageWorkbench.addedReference'));
      },
      (error) => console.error('the result could not be added as a reference', error),
    );
  };

  const input = (
    <>
      <StudioPromptInput
        prompt={studio.prompt}
        placeholder={t('imageWorkbench.promptPlaceholder')}
        onPromptChange={studio.setPrompt}
        onOpenPrompts={() => drawers.setPromptsOpen(true)}
        onOpenAssets={() => drawers.setAssetsOpen(true)}
      />
      <ReferenceStrip
        references={refs.references}
        texts={{ heading: t('imageWorkbench.references'), empty: t('imageWorkbench.noReferences'), drop: t('imageWorkbench.dropReferences'), remove: t('imageWorkbench.removeReference') }}
        labelOf={imageReferenceLabel}
        onMove={refs.move}
        onRemove={refs.remove}
        onFiles={(files) => void refs.addFiles(files)}
        onReadError={(error) => notices.error(errorMessage(error, t('common.imageReadFailed')))}
        onClipboard={() => void refs.addFromClipboard()}
        wheelScroll
      />
    </>
  );

  return (
    <>
      <StudioLayout
        title={t('imageWorkbench.title')}
        logs={
          <StudioLogList
            logs={studio.logs}
            selectedLogIds={studio.selectedLogIds}
            activeLogId={studio.activeLogId}
            onSelectedLogIdsChange={studio.setSelectedLogIds}
            onCreateSession={studio.createSession}
            onDeleteSelected={studio.deleteSelected}
            onPreviewLog={(log) => void studio.preview(log)}
            renderCard={(props) => <ImageLogCard {...props} />}
            cardHeight={imageLogCardHeight}
          />
        }
        settings={settings}
        summary={summary}
        input={input}
        generate={
          <Button type="primary" block size="large" icon={<Sparkles size={16} aria-hidden />} loading={studio.busy} disabled={studio.busy || !studio.prompt.trim()} onClick={() => void studio.generate()} data-testid="studio-generate">
            {t('workbench.generate')}
          </Button>
        }
        results={
          <StudioResults busy={studio.busy} runStart={studio.runStart} emptyText={t('imageWorkbench.empty')} columns="grid" hasCells={studio.slots.length > 0}>
            {studio.slots.map((slot, index) =>
              slot.status === 'success' && slot.result ? (
                <ImageResultCard
                  key={slot.id}
                  image={slot.result}
                  index={index}
                  onSaveAsset={(url) => onResult('asset', index, url)}
                  onEdit={(url) => onResult('reference', index, url)}
                  onDownload={(url) => onResult('download', index, url)}
                />
              ) : slot.status === 'failed' ? (
                <FailedCell key={slot.id} error={slot.error || t('workbench.generationFailed')} onRetry={() => void studio.retry(index)} />
              ) : (
                <PendingCell key={slot.id} />
              ),
            )}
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
        onOtherKind={() => notices.warning(t('imageWorkbench.unsupportedAsset'))}
      />
    </>
  );
}

export default ImageStudioPage;
