import { useTranslation } from 'react-i18next';

/** An honest empty page for a route whose page is built later. */
export function PlaceholderPage({ titleKey, title }: { titleKey?: string; title?: string }) {
  const { t } = useTranslation();
  return (
    <section className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <h1 className="text-2xl font-semibold">{title ?? (titleKey ? t(titleKey) : '')}</h1>
    </section>
  );
}

export const ImageStudioPage = () => <PlaceholderPage titleKey="navigation.image" />;
export const VideoStudioPage = () => <PlaceholderPage titleKey="navigation.video" />;
export const DirectorDeskPage = () => <PlaceholderPage titleKey="navigation.director" />;
export const EcommerceStudioPage = () => <PlaceholderPage titleKey="navigation.ecommerce" />;
