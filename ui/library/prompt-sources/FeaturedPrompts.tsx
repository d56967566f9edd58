// The home page's showcase: eight prompts from the enabled sources, their covers in a preview
// that steps between them.
import { App as AntdApp, Image } from 'antd';
import { ImageIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { searchPrompts } from './searchPrompts';
import type { SourcedPromptItem } from './types';

const tileSpan = (index: number) => (index === 0 ? 'sm:col-span-2 sm:row-span-2' : index === 3 ? 'lg:col-span-2' : '');

export function FeaturedPrompts() {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [prompts, setPrompts] = useState<SourcedPromptItem[]>([]);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [current, setCurrent] = useState(0);

  useEffect(() => {
    let live = true;
    searchPrompts({ pageSize: 8 }).then(
      (result) => live && setPrompts(result.items),
      (error: unknown) => {
        if (!live) return;
        const text = error instanceof Error && error.message ? error.message : t('home.promptError');
        void message.error(text);
      },
    );
    return () => {
      live = false;
    };
  }, [message, t]);

  if (prompts.length === 0) {
    return (
      <div data-testid="prompt-empty" className="rounded-xl border border-dashed border-border p-8 text-center text-sm text-muted-foreground">
        {t('home.promptEmpty')}
      </div>
    );
  }

  return (
    <>
      <div className="grid auto-rows-[190px] grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4" data-testid="featured-prompts">
        {prompts.map((prompt, index) => (
          <button
            key={`${prompt.sourceId}/${prompt.id}`}
            type="button"
            data-featured-prompt={prompt.id}
            onClick={() => {
              setCurrent(index);
              setPreviewOpen(true);
            }}
            className={`group relative overflow-hidden rounded-xl border border-border bg-muted text-left ${tileSpan(index)}`}
          >
            {prompt.coverUrl ? (
              <img src={prompt.coverUrl} alt={prompt.title} loading="lazy" className="absolute inset-0 size-full object-cover transition-transform duration-300 group-hover:scale-105" />
            ) : (
              <span className="absolute inset-0 flex items-center justify-center text-muted-foreground">
                <ImageIcon size={28} aria-hidden />
              </span>
            )}
            <span className="absolute inset-x-0 bottom-0 flex flex-col gap-1.5 bg-gradient-to-t from-black/75 via-black/35 to-transparent p-3 pt-10 text-white">
              <span className="flex flex-wrap gap-1">
                {prompt.tags.slice(0, 2).map((tag) => (
                  <span key={tag} className="rounded-full bg-white/20 px-2 py-0.5 text-[11px] backdrop-blur-sm">
                    {tag}
                  </span>
                ))}
              </span>
              <span className="line-clamp-2 text-sm font-medium">{prompt.title}</span>
            </span>
          </button>
        ))}
      </div>
      <div className="hidden">
        <Image.PreviewGroup
          items={prompts.map((p) => p.coverUrl)}
          preview={{ visible: previewOpen, current, onVisibleChange: (visible) => setPreviewOpen(visible), onChange: (next) => setCurrent(next) }}
        />
      </div>
    </>
  );
}
